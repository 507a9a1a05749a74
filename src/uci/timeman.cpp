// Time budget, stop rule and input polling.
#include "uci/timeman.h"

#include <algorithm>
#include <cstdio>

#include "base/roles.h"
#include "board/position.h"
#include "main/splitpoint.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/root.h"
#include "uci/output.h"
#include "uci/uci.h"

int hard_time = 0;
int soft_time = 0;
int unlimited_search = 1;
int movetime_given = 0;
int depth_limit = 128;
int64_t search_start = 0;
int64_t last_pending_print = 0;
char pending_info[PENDING_INFO_SIZE];
int cpu_clock_time = CPU_CLOCK_UNSET, cpu_clock_inc = CPU_CLOCK_UNSET;
int last_iteration_time = 0;
int input_polling = 1;
sigjmp_buf abort_point;
IterationFlags iteration_flags;
IterationFlags last_iteration_flags;

// -1: none; else the clear_hash flag of a reset that waits for the search to end.
static int deferred_new_game = -1;

void set_time_budget(int t, int inc, int movestogo, int movetime) {
  if (cpu_clock_time == CPU_CLOCK_UNSET) {
    cpu_clock_time = t / 10;
    cpu_clock_inc = inc / 10;
  }
  if (cpu_time_option) {
    t = cpu_clock_time;
    inc = cpu_clock_inc;
  }
  const int m = movestogo == 0 ? 0 : std::max(movestogo - 1, 1);
  int reserve_left = t - std::min(t / 2, 1000);
  if (reserve_left < 0) reserve_left = 0;
  const int64_t T = reserve_left;
  const int64_t n = m == 0 ? 29 : std::min(m, 29);
  const int64_t total = T + n * inc;
  hard_time = int(std::min<int64_t>(T, total / std::min<int64_t>(n, 3)));
  soft_time = int(std::min<int64_t>(std::min<int64_t>(total / n, T) * 120 / 100, T));
  if (ponder_option) soft_time = int(int64_t(soft_time) * 120 / 100);
  if (movetime_given) {
    hard_time = movetime;
    soft_time = int(std::min<int64_t>(int64_t(movetime) * 100, INT32_MAX));
  }
}

int time_exceeded(const IterationFlags& f, int e, int inner) {
  if (unlimited_search) return 0;
  if (e > hard_time) return 1;
  if (inner) return 0;
  if (2 * int64_t(e) > hard_time && !movetime_given) return 1;
  if (f.score_dropped) return 0;
  const int64_t e100 = 100 * int64_t(e), s = soft_time;
  if (e > soft_time) return 1;
  if (f.best_changed || f.failing_low) return 0;
  if (e100 > 70 * s) return 1;
  if (f.best_stable == 0) return 0;
  if (e100 > 60 * s) return 1;
  if (f.easy_move < 1) return 0;
  if (e100 > 30 * s) return 1;
  if (f.easy_move < 2) return 0;
  return e100 > 20 * s;
}

[[noreturn]] static void abort_search() {
  stop_requested = 1;
  // Children still searching under our split points drop their moves.
  release_split_points_from(0);
  siglongjmp(abort_point, 1);
}

// An infinite search must stay stoppable, so it reads input even when
// polling was switched off.
static bool may_read_input() { return input_polling || unlimited_search; }

static void poll(int inner, int elapsed, bool at_root) {
  if (stop_requested) abort_search();
  while (may_read_input() && input_available()) {
    process_command();
    if (stop_requested) abort_search();
  }
  if (stop_requested) abort_search();
  const int64_t now = now_ms();
  if (!at_root) elapsed = int(now - search_start);
  if (output_enabled && now - search_start > 5000 && now - last_pending_print > 1000) {
    last_pending_print = now;
    if (pending_info[0] != 0) {
      std::fputs(pending_info, stdout);
      pending_info[0] = 0;
      std::fflush(stdout);
    }
  }
  if (time_exceeded(iteration_flags, elapsed, at_root ? 0 : inner)) abort_search();
}

void poll_in_search(int inner) { poll(inner, 0, false); }

void poll_at_root() { poll(0, last_iteration_time, true); }

void on_ponderhit() {
  if (root_moves[1].move == 0) stop_requested = 1;
  unlimited_search = 0;
  if (!iteration_flags.score_dropped && !iteration_flags.failing_low &&
      time_exceeded(last_iteration_flags, last_iteration_time, 0))
    stop_requested = 1;
}

void update_cpu_clock() {
  const int64_t spent = now_ms() - search_start;
  const int64_t left = int64_t(cpu_clock_time) + cpu_clock_inc - spent;
  cpu_clock_time = int(std::max<int64_t>(left, cpu_clock_inc));
}

void reset_time_state() {
  unlimited_search = 1;
  movetime_given = 0;
  hard_time = soft_time = 0;
  depth_limit = 128;
  iteration_flags = IterationFlags{};
  last_iteration_flags = IterationFlags{};
  last_iteration_time = 0;
  cpu_clock_time = cpu_clock_inc = CPU_CLOCK_UNSET;
  pending_info[0] = 0;
}

void defer_new_game(int clear_hash) {
  stop_requested = 1;
  // A clearing reset covers a plain one.
  deferred_new_game = std::max(deferred_new_game, clear_hash ? 1 : 0);
}

void run_deferred_new_game() {
  const int clear = deferred_new_game;
  if (clear < 0) return;
  deferred_new_game = -1;
  new_game(clear);
  stop_requested = 0;
}
