// Nanoseconds per full evaluation (no eval_key hit) over the shipped sample
// positions, for the popcnt build and the portable build. One iteration is
// one evaluation of the next position in turn (plus copying its Board).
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
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "platform/shm.h"

namespace {

struct Snapshot {
  Board board;
  PlyState state;
};

std::vector<Snapshot>& positions() {
  static std::vector<Snapshot> list = [] {
    is_child = 0;
    is_main = 1;
    owner_id = own_pid = int(getpid());
    init_subsystems();
    std::vector<Snapshot> out;
    std::ifstream in(std::string(VORN_DATA_DIR) + "/eval_sample.epd");
    std::string line;
    while (std::getline(in, line))
      if (set_position(line.c_str())) out.push_back({board, ply_stack[0]});
    for (const char* kind : {"MAGIC", "MATERIAL"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);  // the mappings stay valid until the process ends
    }
    // Fill the pawn cache once, so that the first benchmark to run does not
    // pay for the misses the others never see.
    for (Snapshot& s : out) {
      board = s.board;
      cur_state = &s.state;
      evaluate_portable();
      s.state.eval_key = 0;
    }
    cur_state = ply_stack;
    return out;
  }();
  return list;
}

template <bool Hw, bool ColdPawns> void BM_Evaluate(benchmark::State& state) {
  if (Hw) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("popcnt")) {
      state.SkipWithError("no popcnt");
      return;
    }
  }
  std::vector<Snapshot>& list = positions();
  size_t i = 0;
  for (auto _ : state) {
    Snapshot& s = list[i];
    board = s.board;
    cur_state = &s.state;
    s.state.eval_key = 0;
    if (ColdPawns) pawn_entry(s.state.pawn_king_key)->key = ~s.state.pawn_king_key;
    if (Hw)
      evaluate_hw();
    else
      evaluate_portable();
    benchmark::DoNotOptimize(s.state.static_score);
    if (++i == list.size()) i = 0;
  }
  cur_state = ply_stack;
  state.counters["positions"] = double(list.size());
}

BENCHMARK_TEMPLATE(BM_Evaluate, true, false)->Name("evaluate/popcnt");
BENCHMARK_TEMPLATE(BM_Evaluate, false, false)->Name("evaluate/portable");
BENCHMARK_TEMPLATE(BM_Evaluate, true, true)->Name("evaluate/popcnt/pawn_miss");
BENCHMARK_TEMPLATE(BM_Evaluate, false, true)->Name("evaluate/portable/pawn_miss");

}  // namespace
