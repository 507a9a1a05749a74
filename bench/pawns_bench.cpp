// Cost of refilling a pawn-cache entry (both bit-count builds) and of the
// KPK build at start-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/roles.h"
#include "board/board.h"
#include "board/position.h"
#include "board/tables.h"
#include "main/startup.h"
#include "eval/endgame.h"
#include "eval/pawns.h"
#include "eval/pawns_impl.h"
#include "platform/shm.h"

namespace {

// Only what the pawn evaluation reads.
struct Sample {
  Board board;
  uint64_t pawn_king_key;
  uint8_t castling_rights;
};

// The positions of the project's evaluation sample, set up once.
const std::vector<Sample>& samples() {
  static std::vector<Sample> list = [] {
    is_child = 0;
    is_main = 1;
    owner_id = own_pid = int(getpid());
    init_subsystems();
    std::vector<Sample> out;
    std::ifstream in(std::string(VORN_DATA_DIR) + "/eval_sample.epd");
    std::string line;
    while (std::getline(in, line))
      if (set_position(line.c_str())) out.push_back({board, cur_state->pawn_king_key, cur_state->castling_rights});
    for (const char* kind : {"MAGIC", "MATERIAL"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
    return out;
  }();
  return list;
}

// As the evaluation's popcount build calls it: inlined into popcnt code.
__attribute__((target("popcnt"), flatten)) void pawns_popcnt(PawnEntry* e) { evaluate_pawns<true>(e); }
__attribute__((flatten)) void pawns_portable(PawnEntry* e) { evaluate_pawns<false>(e); }

template <void (*Fill)(PawnEntry*)> void BM_EvaluatePawns(benchmark::State& state) {
  const std::vector<Sample>& list = samples();
  PawnEntry entry;
  size_t i = 0;
  for (auto _ : state) {
    board = list[i].board;
    cur_state->pawn_king_key = list[i].pawn_king_key;
    cur_state->castling_rights = list[i].castling_rights;
    Fill(&entry);
    benchmark::DoNotOptimize(entry);
    if (++i == list.size()) i = 0;
  }
}
BENCHMARK(BM_EvaluatePawns<pawns_popcnt>)->Name("BM_EvaluatePawns/popcnt");
BENCHMARK(BM_EvaluatePawns<pawns_portable>)->Name("BM_EvaluatePawns/portable");

void BM_BuildKpkTable(benchmark::State& state) {
  samples();  // the tables the build reads
  for (auto _ : state) {
    build_kpk_table();
    benchmark::DoNotOptimize(kpk_table[0][E5][E6]);
  }
}
BENCHMARK(BM_BuildKpkTable)->Unit(benchmark::kMillisecond);

}  // namespace
