// Start-up cost of the material table and the piece-square table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "base/roles.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "platform/shm.h"

namespace {

void BM_FillMaterialTable(benchmark::State& state) {
  // Set before the region is created, because the region's name contains it and the removal at the
  // end must build the same name.
  owner_id = int(getpid());
  is_child = 0;
  is_main = 1;
  init_material_region();
  for (auto _ : state) {
    // Puts every entry back to uncomputed so that each iteration fills the table from the same
    // state; this marking is timed as well.
    for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) material_table[i].phase = MATERIAL_UNCOMPUTED;
    fill_material_table();
    benchmark::DoNotOptimize(material_table[944779]);
  }
  char name[64];
  shm_name(name, sizeof name, "MATERIAL", owner_id);
  shm_remove(name);
}
BENCHMARK(BM_FillMaterialTable)->Unit(benchmark::kMillisecond);

void BM_InitPst(benchmark::State& state) {
  for (auto _ : state) {
    init_pst();
    benchmark::DoNotOptimize(pst[WHITE_KNIGHT][E4]);
  }
}
BENCHMARK(BM_InitPst)->Unit(benchmark::kMicrosecond);

}  // namespace
