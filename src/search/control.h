// The search's control: the limits a search starts with, the state of the
// search in progress, the option values the search reads, and the hooks
// through which it reaches the front end. One search runs at a time per
// process, so each record is process-wide.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "platform/jump.h"

constexpr int MAX_SEARCH_MOVES = 256;
// depth_limit of a search without a depth: the end of the ply stack.
constexpr int NO_DEPTH_LIMIT = MAX_PLY;
constexpr int CPU_CLOCK_UNSET = 0x1FFFFFFF;
// Deepest "go depth" in plies: table depths are 8 bits and the ply stack
// ends at 128, and it keeps "go depth" apart from the open-ended searches.
constexpr int MAX_SEARCH_DEPTH = 62;

// What a search is asked to do. The front end fills one per "go"; bench, the
// EPD run and the tests fill their own.
struct SearchLimits {
  int time = 0;         // clock of the side to move (ms)
  int increment = 0;    // its increment (ms)
  int moves_to_go = 0;  // 0: the rest of the game
  int move_time = 0;    // ms, with move_time_given
  int move_time_given = 0;
  int depth = -1;      // plies; -1: none
  uint64_t nodes = 0;  // stop once all processes together searched this many; 0: no limit
  int mate = 0;        // stop at a mate for us in at most this many moves, search at most
                       // twice as many plies; 0: none
  int infinite = 1;    // no time test applies ("infinite", or "depth" without a later clock word)
  int ponder = 0;      // no time test until "ponderhit"
  int search_moves_given = 0;
  int search_moves_count = 0;
  Move search_moves[MAX_SEARCH_MOVES] = {};
  Move own_last_move = 0;    // our move before the opponent's last one (0: none)
  int read_input = 1;        // 0: the polls read no input, unless the search is infinite (bench, EPD run)
  int one_process = 0;       // search alone and show one line, whatever Threads and MultiPV say (bench)
  int fresh_timing = 0;      // take nothing from the previous search's timing (bench)
  int root_passes_only = 0;  // the EPD run: full-window root passes at 4, 6, ... half plies up to the depth
};

// What the root search has learnt about the iteration in progress; the stop
// rule reads it.
struct IterationFlags {
  int score_dropped;  // last iteration scored more than 50 below the one before
  int best_changed;   // a root move other than the first raised alpha
  int easy_move;      // 0..2: how clearly the first move beat the others
  int best_stable;    // 1 until another root move needed a re-search
  int failing_low;    // failed low at the root and not yet recovered
};

struct SearchState {
  SearchLimits limits;                   // of the current (or latest) search
  int running = 0;                       // set by start_search, cleared when the search ends
  int answer_withheld = 0;               // an infinite or ponder search ran out of depth: its
                                         // answer waits for "stop" or "ponderhit"
  int stop = 0;                          // the search ends at its next poll
  int unlimited = 1;                     // no time test applies
  int movetime_given = 0;                // fixed move time
  int depth_limit = NO_DEPTH_LIMIT;      // iterations run while depth (half plies) < depth_limit
  int multipv = 1;                       // lines of the current search
  int hard_time = 0;                     // absolute limit of the current search (ms)
  int soft_time = 0;                     // target time of the current search (ms)
  int64_t start = 0;                     // now_ms() at the start
  int last_iteration_time = 0;           // elapsed ms at the end of the latest iteration
  int cpu_clock_time = CPU_CLOCK_UNSET;  // internal clock of the CPUTime mode
  int cpu_clock_inc = CPU_CLOCK_UNSET;
  int input_polling = 1;  // the polls read standard input
  Move pending_move = 0;  // the latest "currmove", shown once the search has run a while
  int pending_number = 0;
  int64_t last_pending_print = 0;
  IterationFlags iteration = {};       // live
  IterationFlags last_iteration = {};  // copy taken at each iteration end
  JumpContext abort_point;             // where an abort jumps (value 1)
};
extern SearchState search_state;

// Option values the search reads; the front end fills them.
struct SearchOptions {
  int64_t hash_entries = 8388608;  // main hash table size in 16-byte entries (128 MB)
  int multipv = 1;                 // 1..64
  int ponder = 0;
  int pv_hash = 1;
  int aspiration = 1;
  int large_pages = 1;
  int cpu_time = 0;
  int move_overhead = 0;  // ms taken off the clock before the budget is set
};
extern SearchOptions search_options;

// How the search reaches the front end. Until the front end installs its
// own, the search is silent and reads no input.
struct SearchHooks {
  bool (*serve_input)();                 // handles one waiting input line; false when none waits
  void (*iteration_started)(int depth);  // a root pass at depth (plies) begins
  void (*pv_line)(int depth, int alpha, int beta, int score);
  void (*multipv_lines)(int depth, int last_done);
  void (*current_move)(Move move, int number);  // the move the root is busy with
  void (*best_move)();                          // the search's answer
  void (*message)(const char* line);            // a line of text, line feed included
};
extern SearchHooks search_hooks;

// Runs a whole search of the current position under `limits` and answers
// it (best_move hook), unless an infinite or ponder search ran out of depth.
// Returns 1 when it ran out of depth, 0 when it was stopped or answered early.
int start_search(const SearchLimits& limits);
