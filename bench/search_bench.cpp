// Speed of the node searches: fixed-depth searches of a few positions from
// empty tables (nodes per second), and the table store/probe pair.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/board.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "main/shared.h"
#include "main/startup.h"
#include "platform/clock.h"
#include "platform/shm.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "uci/output.h"
#include "uci/uci.h"

namespace {

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

struct Setup {
  // The order matters: the process ids name the shared regions, and the hash options must be in
  // place before allocate_hash reads them.
  Setup() {
    owner_id = own_pid = int(getpid());
    attach_shared_area();
    init_subsystems();
    // At 65,536 entries per megabyte this is 1,048,576 entries.
    search_options.hash_entries = int64_t(16) << 16;  // 16 MB
    search_options.large_pages = 0;
    allocate_hash();
    search_state.input_polling = 0;
    new_game(1);
  }
  // Runs at normal program exit, since the only instance is a function-local static, and removes
  // the names of the shared regions.
  ~Setup() {
    for (const char* kind : {"SHARED", "MAGIC", "MATERIAL", "HASH", "PV_HASH"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// A new game at the position, with empty tables (not timed).
void prepare(const char* fen) {
  new_game(1);
  output_enabled = 0;
  search_state.unlimited = 0;
  search_state.stop = 0;
  // About 12 days in milliseconds, so neither limit is reached during a run.
  search_state.hard_time = search_state.soft_time = 1 << 30;
  search_state.start = now_ms();
  set_position(fen);
  // Needs the position set above; it fills the evaluation's outputs in the root record before the
  // search starts.
  evaluate();
}

// Iterative deepening through the root search, no output, no time limit.
uint64_t search_position(int depth) {
  node_count = 0;
  reset_search_polls();
  previous_score = -MATE_VALUE;
  prepare_root_moves_for_side();
  // Depth grows by 2 from 2, so 22 takes 11 iterations. The requested depth should be even, or the
  // last iteration stops one short of it.
  for (int d = 2; d <= depth; d += 2) {
    // Clears what the previous iteration left in the deeper records but spares ply_stack[0], which
    // holds the root position's state.
    std::memset(&ply_stack[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
    previous_score = root_search_for_side(-MATE_VALUE, MATE_VALUE, d);
  }
  return node_count;
}

// Each iteration restarts from empty tables with the clock paused, so later iterations gain
// nothing from earlier ones.
void BM_SearchFixedDepth(benchmark::State& state) {
  setup();
  const char* fen = positions[state.range(0)];
  const int depth = int(state.range(1));
  uint64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(fen);
    state.ResumeTiming();
    nodes += search_position(depth);
  }
  state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
  state.counters["nodes"] = double(nodes) / double(state.iterations());
}
BENCHMARK(BM_SearchFixedDepth)
    ->Args({0, 22})
    ->Args({1, 16})
    ->Args({2, 20})
    ->Args({3, 24})
    ->Unit(benchmark::kMillisecond);

void BM_TableStoreProbe(benchmark::State& state) {
  setup();
  set_position(positions[0]);
  uint64_t key = 0x9E3779B97F4A7C15ULL;
  for (auto _ : state) {
    // A linear congruential step gives a new key each time, spreading the accesses over the table.
    key = key * 6364136223846793005ULL + 1442695040888963407ULL;
    // Store and probe take no key argument; they find it in the current record.
    cur_state->hash_key = key;
    hash_store_lower(0x0123, int(key & 511), 8);
    benchmark::DoNotOptimize(hash_probe_bounds(100, 6));
  }
}
BENCHMARK(BM_TableStoreProbe);

}  // namespace
