// The UCI command loop: one line in, one command handled; the options, whose
// values reach the search through search_options.
#pragma once

#include <cstdint>

#include "search/control.h"

constexpr int INPUT_LINE_SIZE = 65536;
extern char input_line[INPUT_LINE_SIZE];  // the last line read

// The new-game step: the move statistics and ply records cleared, the hash
// tables too with clear_hash, the start position set up, and the search's
// state reset.
void new_game(int clear_hash);

// A "ucinewgame" or "Clear Hash" read while a search runs: the search is
// stopped, prints its bestmove, and only then new_game(clear_hash) runs.
void defer_new_game(int clear_hash);
// Runs a deferred reset, if any (called when a search has ended).
void run_deferred_new_game();
// A Hash, Threads or Large memory pages change read while a search ran:
// restarts with it now that the search has answered.
void run_deferred_restart();

// What the front end asks of the program as a whole; main/ installs these at
// start-up. Neither returns.
struct ProgramControl {
  void (*restart)();      // tears down and starts again with the new settings
  void (*end)(int code);  // ends the program (children, shared names)
};
extern ProgramControl program_control;

// Installs the front end's search hooks: input served by process_command,
// output through uci/output.
void init_front_end();

// Reads one line from standard input (blocking) and handles it. At the end of
// input the program ends with code 0.
void process_command();

// Faults in the pages of the large private tables (the main hash table when
// private, the pawn cache) until done or until now_ms() reaches deadline_ms.
void prefault_tables(int64_t deadline_ms = INT64_MAX);

// Handles one line that is already in input_line.
void handle_command();

// What a "setoption" line asks for, decided without acting on it.
enum OptionId : int {
  OPTION_NONE = 0,
  OPTION_HASH,
  OPTION_THREADS,
  OPTION_MULTIPV,
  OPTION_PONDER,
  OPTION_CLEAR_HASH,
  OPTION_CPU_TIME,
  OPTION_PV_HASH,
  OPTION_LARGE_PAGES,
  OPTION_ASPIRATION,
  OPTION_CHESS960,
  OPTION_MOVE_OVERHEAD,
};

struct OptionRequest {
  OptionId option;  // OPTION_NONE: no option name matched
  int64_t value;    // Hash: entries; Threads, MultiPV, Move Overhead: the
                    // clamped number; checks: 0 or 1; Clear Hash: 0
  int restart;      // 1 when acting on it restarts the engine
  int changes;      // 0 when the value equals the current one and nothing happens
};

// Parses "setoption [name] <name> [value <value>]" against the current
// option values. Names and check values ("true", "false") are read without
// regard to case, and any white space may separate the words.
OptionRequest parse_setoption(const char* line);

// Acts on a parsed request: stores the value, clears, stops or restarts. A
// restart or a reset asked for during a search waits until the search has
// answered.
void apply_option(const OptionRequest& request);

// Hash megabytes given in an option value, clamped and rounded down to a power of two.
int64_t hash_megabytes_for(int64_t value);
