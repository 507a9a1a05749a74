// The UCI command loop: one line in, one command handled, and the option
// values that the rest of the engine reads.
#pragma once

#include <cstdint>

constexpr int INPUT_LINE_SIZE = 65536;
extern char input_line[INPUT_LINE_SIZE];  // the last line read (also used by the epd run)

// Option values.
extern int64_t hash_entries;    // main hash table size in 16-byte entries
extern int multipv;             // 1..64
extern int ponder_option;
extern int pv_hash_option;
extern int aspiration_option;
extern int large_pages_option;
extern int cpu_time_option;

// Search control, shared by the front end and the search.
extern int search_running;           // set by "go", cleared when the search ends
extern int stop_requested;

// The new-game step: the move statistics and ply records cleared, the hash
// tables too with clear_hash, the start position set up, and the search's
// state reset.
void new_game(int clear_hash);

// Reads one line from standard input (blocking) and handles it. At the end of
// input the process exits with code 0. In a child process it reads nothing and
// serves the split points instead.
void process_command();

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
};

struct OptionRequest {
  OptionId option;  // OPTION_NONE: no option name matched
  int64_t value;    // Hash: entries; Threads and MultiPV: the clamped count;
                    // checks: 0 or 1; Clear Hash: 0
  int restart;      // 1 when acting on it restarts the engine
  int changes;      // 0 when the value equals the current one and nothing happens
};

// Parses a "setoption" line against the current option values.
OptionRequest parse_setoption(const char* line, int running);

// Acts on a parsed request: stores the value, clears, stops or restarts.
void apply_option(const OptionRequest& request);

// Hash megabytes given in an option value, clamped and rounded down to a power of two.
int64_t hash_megabytes_for(int64_t value);
