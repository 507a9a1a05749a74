// Cost of the move subsystem as the search meets it: the generators, a full
// ordinary picker run, the exchange test over every capture, and perft.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "base/roles.h"
#include "board/board.h"
#include "board/movegen.h"
#include "board/movetest.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/tables.h"
#include "main/startup.h"
#include "platform/shm.h"
#include "board/history.h"
#include "uci/perft.h"

namespace {

// White is to move in all of these, which is why the benchmarks below can use the WHITE templates
// directly.
const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// The subsystems and the history are set up on the first call only; the position is set again on
// every call, so each benchmark starts from its own board.
void setup(int index) {
  static bool done = false;
  if (!done) {
    done = true;
    is_child = 0;
    is_main = 1;
    owner_id = own_pid = int(getpid());
    init_subsystems();
    for (const char* kind : {"MAGIC", "MATERIAL"}) {  // the mappings stay; only the names go
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
    reset_history();
  }
  set_position(FENS[index]);
  // Must follow set_position, as the attack sets belong to the position just set.
  fill_attack_sets();
}

void BM_CapturesAndQuiets(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) {
    cur_state->target_mask = board.bitboards[BLACK];
    // gen_captures returns the end of what it wrote and gen_quiet_moves continues there, so both
    // share one list.
    ScoredMove* end = gen_quiet_moves<WHITE>(gen_captures<WHITE>(cur_state->move_list));
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_CapturesAndQuiets)->DenseRange(0, 3);

void BM_Checks(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) {
    cur_state->target_mask = board.bitboards[BLACK];
    benchmark::DoNotOptimize(gen_checks<WHITE>(cur_state->move_list));
  }
}
BENCHMARK(BM_Checks)->DenseRange(0, 3);

void BM_PickerOrdinaryNode(benchmark::State& state) {
  setup(int(state.range(0)));
  for (auto _ : state) {
    // Stage and flags are rewound each time; otherwise the second iteration would meet a picker
    // that has already run out of moves.
    cur_state->picker_stage = PICK_ORDINARY;
    cur_state->picker_flags = 0;
    int n = 0;
    while (next_move<WHITE>()) n++;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PickerOrdinaryNode)->DenseRange(0, 3);

// The captures are generated once outside the loop, so only the exchange test is timed.
void BM_ExchangeOverCaptures(benchmark::State& state) {
  setup(int(state.range(0)));
  cur_state->target_mask = board.bitboards[BLACK];
  ScoredMove* end = gen_captures<WHITE>(cur_state->move_list);
  for (auto _ : state) {
    int good = 0;
    for (ScoredMove* p = cur_state->move_list; p < end; p++) good += see_at_least<WHITE>(scored_move(*p), 0);
    benchmark::DoNotOptimize(good);
  }
}
// Starts at 1 because White has no capture in the initial position, which would leave the loop
// empty.
BENCHMARK(BM_ExchangeOverCaptures)->DenseRange(1, 2);

void BM_Perft(benchmark::State& state) {
  setup(int(state.range(0)));
  // Summed over all iterations; the rate counter then divides the total by the elapsed time.
  uint64_t nodes = 0;
  for (auto _ : state) nodes += perft(4);
  state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Perft)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
