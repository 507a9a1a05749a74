#include "uci/uci.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/roles.h"
#include "board/board.h"
#include "board/castling.h"
#include "board/history.h"
#include "board/position.h"
#include "platform/cpu.h"
#include "platform/input.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "uci/bench.h"
#include "uci/epd.h"
#include "uci/output.h"
#include "uci/perft.h"
#include "uci/position.h"

char input_line[INPUT_LINE_SIZE];

namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr int HASH_MAX_MB = 65536;
constexpr const char* ENGINE_NAME = "Vorn 2.3 x64";
#else
constexpr int HASH_MAX_MB = 1024;
constexpr const char* ENGINE_NAME = "Vorn 2.3";
#endif
constexpr int THREADS_MAX = 16;
constexpr int MULTIPV_MAX = 64;
constexpr int64_t ENTRIES_PER_MB = 65536;  // 16-byte entries

// Option names as matched against a token (its first characters), and the
// distance from the token start to the value in the canonical spelling
// "setoption name <Name> value <v>".
struct OptionName {
  const char* prefix;
  OptionId id;
  int value_distance;
};
constexpr OptionName OPTION_NAMES[] = {
    {"Hash", OPTION_HASH, 11},
    {"Threads", OPTION_THREADS, 14},
    {"MultiPV", OPTION_MULTIPV, 14},
    {"Ponder", OPTION_PONDER, 13},
    {"Clear", OPTION_CLEAR_HASH, 0},
    {"CPUTime", OPTION_CPU_TIME, 14},
    {"PV", OPTION_PV_HASH, 14},
    {"Large", OPTION_LARGE_PAGES, 25},
    {"Aspiration", OPTION_ASPIRATION, 24},
    {"UCI_Chess960", OPTION_CHESS960, 19},
};

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Decimal number at p, stopping at the first non-digit; 0 when none. Large
// values saturate instead of overflowing.
int64_t read_decimal(const char* p) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (v < 1000000000000LL) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

bool is_line(const char* line, const char* word) { return strcmp(line, word) == 0; }
bool starts_with(const char* line, const char* word) { return strncmp(line, word, strlen(word)) == 0; }
// The word alone or followed by a blank.
bool starts_with_word(const char* line, const char* word) {
  size_t n = strlen(word);
  return strncmp(line, word, n) == 0 && (line[n] == 0 || line[n] == ' ');
}

// The character `distance` places after p, or 0 when the line ends before it.
const char* at_distance(const char* p, int distance) {
  for (int i = 0; i < distance; i++)
    if (p[i] == 0) return p + i;
  return p + distance;
}

void print_identification() {
  int max_threads = processor_count < THREADS_MAX ? processor_count : THREADS_MAX;
  printf("id name %s\n", ENGINE_NAME);
  printf("id author Tobermal\n");
  printf("option name Hash type spin min 1 max %d default 128\n", HASH_MAX_MB);
  printf("option name Ponder type check default false\n");
  printf("option name MultiPV type spin min 1 max 64 default 1\n");
  printf("option name Clear Hash type button\n");
  printf("option name Threads type spin min 1 max %d default %d\n", max_threads, thread_count);
  printf("option name PV Hash type check default true\n");
  printf("option name Aspiration window type check default true\n");
  printf("option name Large memory pages type check default true\n");
  printf("option name UCI_Chess960 type check default false\n");
  printf("uciok\n");
  fflush(stdout);
}

}  // namespace

ProgramControl program_control = {nullptr, nullptr};

[[noreturn]] static void restart_engine() {
  program_control.restart();
  __builtin_unreachable();
}

[[noreturn]] static void end_engine(int code) {
  program_control.end(code);
  __builtin_unreachable();
}

// The search's way to the input and the output.
static bool serve_waiting_input() {
  if (!input_available()) return false;
  process_command();
  return true;
}

void init_front_end() {
  search_hooks = SearchHooks{serve_waiting_input, print_iteration_start, print_pv_info, print_multipv_info,
                             print_current_move, print_bestmove, print_text};
}

// -1: none; else the clear_hash flag of a reset that waits for the search to end.
static int deferred_new_game = -1;

void defer_new_game(int clear_hash) {
  search_state.stop = 1;
  // A clearing reset covers a plain one.
  deferred_new_game = std::max(deferred_new_game, clear_hash ? 1 : 0);
}

void run_deferred_new_game() {
  const int clear = deferred_new_game;
  if (clear < 0) return;
  deferred_new_game = -1;
  new_game(clear);
  search_state.stop = 0;
}

void new_game(int clear_hash) {
  reset_history();  // history counters to 1, no counter moves
  clear_gain_table();
  std::memset(&ply_stack[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
  if (clear_hash) clear_hash_tables();
  setup_position(START_FEN);
  reset_search_state();  // search and time-control state
  output_enabled = 1;
  if (start_count == 0) search_options.multipv = 1;
}

namespace {

void reset_for_new_game() {
  if (search_state.running)
    defer_new_game(1);
  else
    new_game(1);
}

}  // namespace

int64_t hash_megabytes_for(int64_t value) {
  int64_t v = clamp64(value, 1, HASH_MAX_MB);
  int64_t mb = 1;
  while (mb * 2 <= v) mb *= 2;
  return mb;
}

OptionRequest parse_setoption(const char* line, int running) {
  OptionRequest r{OPTION_NONE, 0, 0, 0};
  const char* p = line;
  bool first = true;
  for (;;) {
    while (*p == ' ') p++;
    if (*p == 0) return r;
    const char* token = p;
    while (*p && *p != ' ') p++;
    size_t length = size_t(p - token);
    if (first) {  // "setoption" itself
      first = false;
      continue;
    }
    for (const OptionName& o : OPTION_NAMES) {
      size_t n = strlen(o.prefix);
      if (length < n || strncmp(token, o.prefix, n) != 0) continue;
      if (o.id == OPTION_HASH && running) continue;
      const char* value = at_distance(token, o.value_distance);
      r.option = o.id;
      switch (o.id) {
        case OPTION_HASH:
          r.value = hash_megabytes_for(read_decimal(value)) * ENTRIES_PER_MB;
          r.changes = r.restart = r.value != search_options.hash_entries;
          break;
        case OPTION_THREADS: {
          int64_t raw = read_decimal(value);
          r.value = clamp64(raw, 1, THREADS_MAX);
          r.changes = r.restart = raw != thread_count;
          break;
        }
        case OPTION_MULTIPV:
          r.value = clamp64(read_decimal(value), 1, MULTIPV_MAX);
          r.changes = 1;
          break;
        case OPTION_CLEAR_HASH:
          r.changes = 1;
          break;
        case OPTION_LARGE_PAGES:
          r.value = *value == 't';
          r.changes = r.restart = r.value != search_options.large_pages;
          break;
        default:
          r.value = *value == 't';
          r.changes = 1;
          break;
      }
      return r;
    }
  }
}

void apply_option(const OptionRequest& r) {
  if (!r.changes) return;
  switch (r.option) {
    case OPTION_NONE:
      return;
    case OPTION_HASH:
      search_options.hash_entries = r.value;
      hash_mask = uint64_t(r.value) - 4;
      rebuild_hash = 1;
      restart_engine();
    case OPTION_THREADS:
      rebuild_hash = 0;
      requested_threads = int(r.value);
      restart_engine();
    case OPTION_MULTIPV:
      search_state.stop = 1;  // a running search stops
      search_options.multipv = int(r.value);
      return;
    case OPTION_PONDER:
      search_options.ponder = int(r.value);
      return;
    case OPTION_CLEAR_HASH:
      reset_for_new_game();
      return;
    case OPTION_CPU_TIME:
      search_options.cpu_time = int(r.value);
      return;
    case OPTION_PV_HASH:
      search_options.pv_hash = int(r.value);
      return;
    case OPTION_LARGE_PAGES:
      search_options.large_pages = int(r.value);
      rebuild_hash = 1;
      restart_engine();
    case OPTION_ASPIRATION:
      search_options.aspiration = int(r.value);
      return;
    case OPTION_CHESS960:
      chess960_mode = int(r.value);
      return;
  }
}

void handle_command() {
  const char* line = input_line;
  if (is_line(line, "uci")) {
    print_identification();
    if (!search_state.running) new_game(1);
  } else if (is_line(line, "ucinewgame")) {
    search_state.stop = 0;
    reset_for_new_game();
  } else if (is_line(line, "isready")) {
    printf("readyok\n");
    fflush(stdout);
  } else if (starts_with(line, "position")) {
    if (!search_state.running) parse_position(line);
  } else if (starts_with(line, "go")) {
    if (!search_state.running) parse_go(line);
  } else if (starts_with(line, "setoption")) {
    apply_option(parse_setoption(line, search_state.running));
  } else if (is_line(line, "stop")) {
    search_state.stop = 1;
    if (!search_state.running) print_bestmove();
  } else if (is_line(line, "ponderhit")) {
    on_ponderhit();
    if (!search_state.running) print_bestmove();
  } else if (is_line(line, "quit")) {
    end_engine(0);
  } else if (starts_with(line, "epd")) {
    run_epd_test(int(clamp64(read_decimal(at_distance(line, 4)), INT32_MIN, INT32_MAX)));
  } else if (starts_with_word(line, "perft")) {
    if (!search_state.running) run_perft(int(clamp64(read_decimal(at_distance(line, 6)), 0, 64)));
  } else if (starts_with_word(line, "bench")) {
    if (!search_state.running) run_bench();
  } else if (is_line(line, "d")) {
    if (!search_state.running) print_board();
  } else if (is_line(line, "eval")) {
    if (!search_state.running) print_evaluation();
  }
  fflush(stdout);
}

void process_command() {
  fflush(stdout);
  if (read_line(input_line, INPUT_LINE_SIZE) < 0) end_engine(0);
  handle_command();
}
