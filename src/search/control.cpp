#include "search/control.h"

#include <algorithm>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/board.h"
#include "eval/evaluate.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/tt.h"

SearchState search_state;
SearchOptions search_options;

namespace {

bool no_input() { return false; }
void no_depth(int) {}
void no_pv(int, int, int, int) {}
void no_multipv(int, int) {}
void no_current_move(Move, int) {}
void no_best_move() {}
void no_message(const char*) {}

// Iterations 4, 6, ... up to 2 * depth. Returns 0 when the depth is out of
// reach of the ply stack.
int root_passes_to(int depth) {
  for (int d = 4;; d += 2) {
    if (d >= MAX_PLY) return 0;
    current_depth = d;
    search_state.running = 1;
    mark_hash_tables_used();
    if (shared_area != nullptr) atomic_exchange(&own_slot().state, 1u);
    root_search_for_side(-MATE_VALUE, MATE_VALUE, d);
    if (d >= 2 * depth) return 1;
  }
}

// The EPD run's search: full-window root passes only, every process
// helping, the time limit out of reach. Returns 1 when the last pass ended.
int run_root_passes(const SearchLimits& limits) {
  SearchState& s = search_state;
  evaluate();
  prepare_root_moves_for_side();
  s.hard_time = s.soft_time = limits.move_time;
  node_count = 0;
  reset_search_polls();
  if (shared_area != nullptr) shared_area->total_nodes = 0;
  s.start = now_ms();
  static volatile int completed;
  completed = 0;
  if (save_context(s.abort_point) == 0) completed = root_passes_to(limits.depth);
  if (shared_area != nullptr) atomic_exchange(&own_slot().state, 0u);
  s.running = 0;
  cur_state = ply_stack;
  return completed;
}

}  // namespace

SearchHooks search_hooks = {no_input, no_depth, no_pv, no_multipv, no_current_move, no_best_move, no_message};

int start_search(const SearchLimits& limits) {
  SearchState& s = search_state;
  s.limits = limits;
  s.stop = 0;
  s.unlimited = limits.infinite || limits.ponder;
  s.movetime_given = limits.move_time_given;
  s.answer_withheld = 0;
  int depth = limits.depth;
  // A mate in n moves lies within 2n plies.
  if (limits.mate > 0 && (depth < 0 || depth > 2 * limits.mate)) depth = std::min(2 * limits.mate, MAX_SEARCH_DEPTH);
  s.depth_limit = depth < 0 ? NO_DEPTH_LIMIT : 2 * depth + 2;
  s.input_polling = limits.read_input;
  if (limits.root_passes_only) return run_root_passes(limits);

  set_time_budget(limits.time, limits.increment, limits.moves_to_go, limits.move_time);
  if (limits.fresh_timing) s.last_iteration_time = 0;
  s.start = s.last_pending_print = now_ms();
  s.running = 1;
  // A search alone leaves the children asleep.
  if (shared_area != nullptr && !limits.one_process) atomic_exchange(&own_slot().state, 1u);
  // A game move (a clock or move time, or pondering on one) runs one line; the
  // option keeps its value for the analysis after it.
  const bool game_move = !limits.infinite || limits.ponder;
  s.multipv = limits.one_process || game_move ? 1 : search_options.multipv;
  return iterative_deepening_for_side();
}
