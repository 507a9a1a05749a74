// Time budget, stop rule and input polling.
#include "search/timeman.h"

#include <algorithm>

#include "base/shared_area.h"
#include "board/board.h"
#include "main/splitpoint.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "search/root.h"

// Turns the clock into a hard and a soft limit in search_state and ends the running search when a
// limit, the node count or the stop flag says so. set_time_budget fills the limits; both polls go
// through poll, which serves input before it asks time_exceeded. Inside the tree the time since
// search_state.start counts, at the root last_iteration_time does. An ending search jumps to
// abort_point, so code after a poll may not run. No time limit applies while
// search_state.unlimited is set.
void set_time_budget(int t, int inc, int movestogo, int movetime) {
  // Move Overhead: what the GUI, the line or a loaded machine costs per move.
  t = int(std::max<int64_t>(int64_t(t) - search_options.move_overhead, 0));
  if (search_state.cpu_clock_time == CPU_CLOCK_UNSET) {
    search_state.cpu_clock_time = t / 10;
    search_state.cpu_clock_inc = inc / 10;
  }
  if (search_options.cpu_time) {
    t = search_state.cpu_clock_time;
    inc = search_state.cpu_clock_inc;
  }
  const int m = movestogo == 0 ? 0 : std::max(movestogo - 1, 1);
  // Half the clock is held back, but at most 1000 ms: 60000 leaves 59000, 1500 leaves 750.
  int reserve_left = t - std::min(t / 2, 1000);
  if (reserve_left < 0) reserve_left = 0;
  const int64_t T = reserve_left;
  const int64_t n = m == 0 ? 29 : std::min(m, 29);
  const int64_t total = T + n * inc;
  // With T = 59000, no increment and movestogo 0, n is 29: hard_time is 59000 / 3 = 19666,
  // soft_time 2034 * 120 / 100 = 2440.
  search_state.hard_time = int(std::min<int64_t>(T, total / std::min<int64_t>(n, 3)));
  search_state.soft_time = int(std::min<int64_t>(std::min<int64_t>(total / n, T) * 120 / 100, T));
  if (search_options.ponder) search_state.soft_time = int(int64_t(search_state.soft_time) * 120 / 100);
  if (search_state.movetime_given) {
    search_state.hard_time = movetime;
    // A hundredfold soft_time keeps even the 20 percent rule of time_exceeded from firing before
    // hard_time; the clamp keeps it within an int.
    search_state.soft_time = int(std::min<int64_t>(int64_t(movetime) * 100, INT32_MAX));
  }
}

int time_exceeded(const IterationFlags& f, int e, int inner) {
  if (search_state.unlimited) return 0;
  if (e > search_state.hard_time) return 1;
  if (inner) return 0;
  if (2 * int64_t(e) > search_state.hard_time && !search_state.movetime_given) return 1;
  if (f.score_dropped) return 0;
  const int64_t e100 = 100 * int64_t(e), s = search_state.soft_time;
  if (e > search_state.soft_time) return 1;
  if (f.best_changed || f.failing_low) return 0;
  // The share of soft_time that ends the search shrinks as the flags allow: 70, 60, 30, then 20
  // percent, so 1708 ms down to 488 for a soft_time of 2440.
  if (e100 > 70 * s) return 1;
  if (f.best_stable == 0) return 0;
  if (e100 > 60 * s) return 1;
  if (f.easy_move < 1) return 0;
  if (e100 > 30 * s) return 1;
  if (f.easy_move < 2) return 0;
  return e100 > 20 * s;
}

[[noreturn]] static void abort_search() {
  search_state.stop = 1;
  // Children still searching under our split points drop their moves.
  release_split_points_from(0);
  jump_to(search_state.abort_point);
}

// An infinite search must stay stoppable, so it reads input even when
// polling was switched off.
static bool may_read_input() { return search_state.input_polling || search_state.unlimited; }

bool node_limit_reached() {
  const uint64_t limit = search_state.limits.nodes;
  if (limit == 0) return false;
  const uint64_t searched = shared_area != nullptr ? atomic_load(&shared_area->total_nodes) : node_count;
  return searched >= limit;
}

static void poll(int inner, int elapsed, bool at_root) {
  if (search_state.stop || node_limit_reached()) abort_search();
  while (may_read_input() && search_hooks.serve_input()) {
    // Serving input can set stop, so it is tested before more input is read.
    if (search_state.stop) abort_search();
  }
  if (search_state.stop) abort_search();
  const int64_t now = now_ms();
  if (!at_root) elapsed = int(now - search_state.start);
  if (now - search_state.start > 5000 && now - search_state.last_pending_print > 1000) {
    search_state.last_pending_print = now;
    if (search_state.pending_move != 0) {
      search_hooks.current_move(search_state.pending_move, search_state.pending_number);
      search_state.pending_move = 0;
    }
  }
  if (time_exceeded(search_state.iteration, elapsed, at_root ? 0 : inner)) abort_search();
}

void poll_in_search(int inner) { poll(inner, 0, false); }

void poll_at_root() { poll(0, search_state.last_iteration_time, true); }

void on_ponderhit() {
  if (root_moves[1].move == 0) search_state.stop = 1;
  // Cleared before the test below, because time_exceeded returns 0 while it is set.
  search_state.unlimited = 0;
  if (!search_state.iteration.score_dropped && !search_state.iteration.failing_low &&
      time_exceeded(search_state.last_iteration, search_state.last_iteration_time, 0))
    search_state.stop = 1;
}

void update_cpu_clock() {
  const int64_t spent = now_ms() - search_state.start;
  const int64_t left = int64_t(search_state.cpu_clock_time) + search_state.cpu_clock_inc - spent;
  // The increment is the floor: 6000 + 100 - 400 leaves 5700, but after 6500 ms spent the clock is
  // 100, not -400.
  search_state.cpu_clock_time = int(std::max<int64_t>(left, search_state.cpu_clock_inc));
}

void reset_time_state() {
  // With hard_time at 0, this flag is what keeps time_exceeded from stopping at once.
  search_state.unlimited = 1;
  search_state.movetime_given = 0;
  search_state.hard_time = search_state.soft_time = 0;
  search_state.depth_limit = NO_DEPTH_LIMIT;
  search_state.iteration = IterationFlags{};
  search_state.last_iteration = IterationFlags{};
  search_state.last_iteration_time = 0;
  search_state.cpu_clock_time = search_state.cpu_clock_inc = CPU_CLOCK_UNSET;
  search_state.pending_move = 0;
}
