// Time budget, the stop rule and the input polls of a running search.
#pragma once

#include <csetjmp>
#include <cstdint>

// What the root search has learnt about the iteration in progress; the stop
// rule reads it.
struct IterationFlags {
  int score_dropped;  // last iteration scored more than 50 below the one before
  int best_changed;   // a root move other than the first raised alpha
  int easy_move;      // 0..2: how clearly the first move beat the others
  int best_stable;    // 1 until another root move needed a re-search
  int failing_low;    // failed low at the root and not yet recovered
};

constexpr int CPU_CLOCK_UNSET = 0x1FFFFFFF;
constexpr int PENDING_INFO_SIZE = 128;

extern int hard_time;         // absolute limit of the current search (ms)
extern int soft_time;         // target time of the current search (ms)
extern int unlimited_search;  // 1: no time test applies
extern int movetime_given;    // 1: fixed move time
extern int depth_limit;       // iterations run while depth (half plies) < depth_limit
extern int64_t search_start;  // now_ms() at "go"
extern int64_t last_pending_print;
extern char pending_info[PENDING_INFO_SIZE];  // latest "info currmove" line, printed by the polls
extern int cpu_clock_time, cpu_clock_inc;     // internal clock of the CPUTime mode
extern int last_iteration_time;               // elapsed ms at the end of the latest iteration
extern int input_polling;                     // 1: the polls read standard input
extern sigjmp_buf abort_point;                // where an abort jumps (value 1)
extern IterationFlags iteration_flags;        // live
extern IterationFlags last_iteration_flags;   // copy taken at each iteration end

// Sets hard_time and soft_time from the clock t and increment inc of the side
// to move (ms), movestogo and movetime, under movetime_given, ponder_option and
// the CPUTime mode.
void set_time_budget(int t, int inc, int movestogo, int movetime);

// 1 when a search that has run `elapsed` ms should stop. inner = 1 inside the
// tree (absolute limit only), 0 at the root (the full rule).
int time_exceeded(const IterationFlags& flags, int elapsed, int inner);

// The two polls: serve waiting input, print the pending currmove text, and
// abort the search (jump to abort_point) when it has to end.
void poll_in_search(int inner);
void poll_at_root();

// "ponderhit": the clock starts to count (from the "go").
void on_ponderhit();

// Charges the CPUTime clock for the search that just ended.
void update_cpu_clock();

// Back to the start-up values (part of the new-game reset).
void reset_time_state();

// A "ucinewgame" or "Clear Hash" read while a search runs: the search is
// stopped, prints its bestmove, and only then new_game(clear_hash) runs.
// Called by process_command instead of new_game when search_running is set.
void defer_new_game(int clear_hash);
// Runs a deferred reset, if any (called when a search has ended).
void run_deferred_new_game();
