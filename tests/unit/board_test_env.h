// Start-up for the board tests: this process acts as a main process whose
// shared regions carry its own pid, so parallel test runs never meet, and
// the regions are removed again at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/roles.h"
#include "board/board.h"
#include "board/position.h"
#include "board/tables.h"
#include "main/startup.h"
#include "platform/shm.h"

class BoardTablesEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    is_child = 0;
    is_main = 1;
    owner_id = own_pid = int(getpid());
    init_subsystems();
  }
  void TearDown() override {
    for (const char* kind : {"MAGIC", "MATERIAL"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
  }
};

inline ::testing::Environment* const board_tables_env = ::testing::AddGlobalTestEnvironment(new BoardTablesEnv);

inline Bitboard squares_of(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int s : squares) b |= square_bb(s);
  return b;
}

// "e4" -> square index.
inline int sq(const char* name) { return make_square(name[0] - 'a', name[1] - '1'); }

inline std::string current_fen() {
  char buf[128];
  position_to_fen(buf, sizeof buf);
  return buf;
}
