#include "main/startup.h"

#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"

void init_subsystems() {
  static bool done = false;
  if (done) return;
  done = true;
  // The region order decides which region a small /dev/shm refuses: the
  // material region comes first.
  init_material_region();
  init_board_tables();
  init_eval();
}
