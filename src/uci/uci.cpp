#include "uci/uci.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/roles.h"
#include "board/board.h"
#include "board/castling.h"
#include "board/history.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "platform/clock.h"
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
constexpr int MOVE_OVERHEAD_MAX = 5000;
constexpr int64_t ISREADY_PREFAULT_MS = 1000;
constexpr int64_t ENTRIES_PER_MB = 65536;  // 16-byte entries

// The options by their full names, which a "setoption" line may write in any
// case. A name that is none of them is still taken by its first word when
// that begins with an option's short form, as these were always matched.
struct OptionName {
  const char* name;
  const char* prefix;  // null: the full name only
  OptionId id;
};
constexpr OptionName OPTION_NAMES[] = {
    {"Hash", "Hash", OPTION_HASH},
    {"Threads", "Threads", OPTION_THREADS},
    {"MultiPV", "MultiPV", OPTION_MULTIPV},
    {"Ponder", "Ponder", OPTION_PONDER},
    {"Clear Hash", "Clear", OPTION_CLEAR_HASH},
    {"CPUTime", "CPUTime", OPTION_CPU_TIME},
    {"PV Hash", "PV", OPTION_PV_HASH},
    {"Large memory pages", "Large", OPTION_LARGE_PAGES},
    {"Aspiration window", "Aspiration", OPTION_ASPIRATION},
    {"UCI_Chess960", "UCI_Chess960", OPTION_CHESS960},
    {"Move Overhead", nullptr, OPTION_MOVE_OVERHEAD},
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

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case-insensitive comparison of the n characters at a with the string b
// (whole, when n is its length).
bool same_text(const char* a, size_t n, const char* b) {
  if (strlen(b) != n) return false;
  for (size_t i = 0; i < n; i++)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool begins_with_text(const char* a, size_t n, const char* prefix) {
  const size_t k = strlen(prefix);
  return n >= k && same_text(a, k, prefix);
}

// The line in place with tabs and carriage returns made blanks, runs of
// blanks made one, and none at either end: the UCI text allows any white
// space between tokens.
void normalize_blanks(char* line) {
  char* out = line;
  bool blank = true;  // drops leading blanks
  for (const char* p = line; *p; p++) {
    const bool space = *p == ' ' || *p == '\t' || *p == '\r';
    if (space) {
      if (!blank) *out++ = ' ';
      blank = true;
    } else {
      *out++ = *p;
      blank = false;
    }
  }
  if (out > line && out[-1] == ' ') out--;
  *out = 0;
}

// The command word of a normalized line: true when the line's first word is
// exactly `word`.
bool is_command(const char* line, const char* word) {
  const size_t n = strlen(word);
  return strncmp(line, word, n) == 0 && (line[n] == 0 || line[n] == ' ');
}

// The text after the command word (empty when none).
const char* arguments(const char* line, const char* word) {
  const char* p = line + strlen(word);
  return *p == ' ' ? p + 1 : p;
}

int threads_max() { return processor_count < THREADS_MAX ? processor_count : THREADS_MAX; }

void print_identification() {
  const int max_threads = threads_max();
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
  printf("option name Move Overhead type spin min 0 max %d default 0\n", MOVE_OVERHEAD_MAX);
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

// The main table first: its pages are the most and the most often missed.
static bool prefault_step() { return prefault_hash_step() || prefault_pawn_cache_step(); }

void prefault_tables(int64_t deadline_ms) {
  while (prefault_step() && now_ms() < deadline_ms) {
  }
}

void init_front_end() {
  search_hooks = SearchHooks{serve_waiting_input, print_iteration_start, print_pv_info, print_multipv_info,
                             print_current_move,  print_bestmove,        print_text};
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

// A restart asked for while a search runs: the search is stopped and answers
// first; the settings are stored here and take effect when it has ended.
struct PendingRestart {
  int waiting = 0;
  int64_t hash_entries = 0;  // 0: unchanged
  int threads = 0;           // 0: unchanged
  int large_pages = -1;      // -1: unchanged
};
static PendingRestart pending_restart;

namespace {

// An infinite or ponder search that ran out of depth keeps its answer until
// "stop" or "ponderhit"; anything that ends or replaces the search gives it
// first, so a GUI waiting for it gets it.
void give_withheld_answer() {
  if (!search_state.answer_withheld) return;
  search_state.answer_withheld = 0;
  print_bestmove();
}

void reset_for_new_game() {
  if (search_state.running) {
    defer_new_game(1);
  } else {
    give_withheld_answer();
    new_game(1);
  }
}

// Restarts with the stored settings when any of them differs from the
// current ones.
void restart_if_changed(int64_t hash_entries, int threads, int large_pages) {
  bool restart = false;
  if (hash_entries != 0 && hash_entries != search_options.hash_entries) {
    search_options.hash_entries = hash_entries;
    hash_mask = uint64_t(hash_entries) - 4;
    rebuild_hash = 1;
    restart = true;
  }
  if (large_pages >= 0 && large_pages != search_options.large_pages) {
    search_options.large_pages = large_pages;
    rebuild_hash = 1;
    restart = true;
  }
  if (threads != 0 && threads != thread_count) {
    requested_threads = threads;
    restart = true;
  }
  if (restart) restart_engine();
}

// A Hash, Threads or Large memory pages change: at once between searches,
// after the answer during one.
void change_restart_setting(int64_t hash_entries, int threads, int large_pages) {
  if (search_state.running) {
    PendingRestart& p = pending_restart;
    p.waiting = 1;
    if (hash_entries != 0) p.hash_entries = hash_entries;
    if (threads != 0) p.threads = threads;
    if (large_pages >= 0) p.large_pages = large_pages;
    search_state.stop = 1;
    return;
  }
  give_withheld_answer();
  rebuild_hash = 0;
  restart_if_changed(hash_entries, threads, large_pages);
}

}  // namespace

void run_deferred_restart() {
  if (!pending_restart.waiting) return;
  const PendingRestart p = pending_restart;
  pending_restart = PendingRestart{};
  search_state.stop = 0;
  rebuild_hash = 0;
  restart_if_changed(p.hash_entries, p.threads, p.large_pages);
}

int64_t hash_megabytes_for(int64_t value) {
  int64_t v = clamp64(value, 1, HASH_MAX_MB);
  int64_t mb = 1;
  while (mb * 2 <= v) mb *= 2;
  return mb;
}

OptionRequest parse_setoption(const char* line) {
  OptionRequest r{OPTION_NONE, 0, 0, 0};
  char text[INPUT_LINE_SIZE];
  snprintf(text, sizeof text, "%s", line);
  normalize_blanks(text);
  // Words: "setoption", an optional "name", the name's words up to "value",
  // then the value (the rest of the line).
  const char* p = text;
  const char* word_end = strchr(p, ' ');
  if (!word_end) return r;
  p = word_end + 1;
  auto word_length = [](const char* w) {
    const char* e = strchr(w, ' ');
    return e ? size_t(e - w) : strlen(w);
  };
  if (same_text(p, word_length(p), "name")) {
    p += word_length(p);
    if (*p == ' ') p++;
  }
  const char* name = p;
  const char* value = "";
  size_t name_length = 0;
  for (const char* w = p; *w;) {
    const size_t n = word_length(w);
    if (same_text(w, n, "value")) {
      value = w[n] == ' ' ? w + n + 1 : w + n;
      break;
    }
    name_length = size_t(w + n - name);
    w += n;
    if (*w == ' ') w++;
  }
  if (name_length == 0) return r;

  const OptionName* match = nullptr;
  for (const OptionName& o : OPTION_NAMES)
    if (same_text(name, name_length, o.name)) match = &o;
  if (!match) {
    const size_t first = word_length(name) < name_length ? word_length(name) : name_length;
    for (const OptionName& o : OPTION_NAMES) {
      if (o.prefix && begins_with_text(name, first, o.prefix)) {
        match = &o;
        break;
      }
    }
  }
  if (!match) return r;

  const bool check = lower(value[0]) == 't';
  r.option = match->id;
  switch (match->id) {
    case OPTION_HASH:
      r.value = hash_megabytes_for(read_decimal(value)) * ENTRIES_PER_MB;
      r.changes = r.restart = r.value != search_options.hash_entries;
      break;
    case OPTION_THREADS:
      r.value = clamp64(read_decimal(value), 1, threads_max());
      r.changes = r.restart = r.value != thread_count;
      break;
    case OPTION_MULTIPV:
      r.value = clamp64(read_decimal(value), 1, MULTIPV_MAX);
      r.changes = 1;
      break;
    case OPTION_MOVE_OVERHEAD:
      r.value = clamp64(read_decimal(value), 0, MOVE_OVERHEAD_MAX);
      r.changes = 1;
      break;
    case OPTION_CLEAR_HASH: r.changes = 1; break;
    case OPTION_LARGE_PAGES:
      r.value = check;
      r.changes = r.restart = r.value != search_options.large_pages;
      break;
    default:
      r.value = check;
      r.changes = 1;
      break;
  }
  return r;
}

void apply_option(const OptionRequest& r) {
  if (!r.changes) return;
  switch (r.option) {
    case OPTION_NONE: return;
    case OPTION_HASH: change_restart_setting(r.value, 0, -1); return;
    case OPTION_THREADS: change_restart_setting(0, int(r.value), -1); return;
    case OPTION_LARGE_PAGES: change_restart_setting(0, 0, int(r.value)); return;
    case OPTION_MULTIPV:
      search_state.stop = 1;  // a running search stops
      give_withheld_answer();
      search_options.multipv = int(r.value);
      return;
    case OPTION_PONDER: search_options.ponder = int(r.value); return;
    case OPTION_CLEAR_HASH: reset_for_new_game(); return;
    case OPTION_CPU_TIME: search_options.cpu_time = int(r.value); return;
    case OPTION_PV_HASH: search_options.pv_hash = int(r.value); return;
    case OPTION_ASPIRATION: search_options.aspiration = int(r.value); return;
    case OPTION_CHESS960: chess960_mode = int(r.value); return;
    case OPTION_MOVE_OVERHEAD: search_options.move_overhead = int(r.value); return;
  }
}

// A number argument: the decimal number of the first word after the command
// word, clamped.
static int number_argument(const char* line, const char* word, int lo, int hi) {
  return int(clamp64(read_decimal(arguments(line, word)), lo, hi));
}

void handle_command() {
  normalize_blanks(input_line);
  const char* line = input_line;
  const bool running = search_state.running != 0;
  if (is_command(line, "uci")) {
    print_identification();
    if (!running) {
      give_withheld_answer();
      new_game(1);
    }
  } else if (is_command(line, "ucinewgame")) {
    search_state.stop = 0;
    reset_for_new_game();
  } else if (is_command(line, "isready")) {
    // Ready includes the tables' memory, so the first search does not stop
    // to fetch it (match runners send "go" right after readyok). A GUI waits
    // only so long for the answer: a huge table is finished in idle time.
    if (!running) prefault_tables(now_ms() + ISREADY_PREFAULT_MS);
    printf("readyok\n");
    fflush(stdout);
  } else if (is_command(line, "position")) {
    if (!running) parse_position(line);
  } else if (is_command(line, "go")) {
    // A withheld answer is dropped: printed now, it would be taken for the
    // answer to this "go".
    if (!running) parse_go(line);
  } else if (is_command(line, "setoption")) {
    apply_option(parse_setoption(line));
  } else if (is_command(line, "stop")) {
    // Without a search, only a withheld answer is given: a stray "bestmove"
    // would be taken for the answer to the GUI's next "go".
    if (running)
      search_state.stop = 1;
    else
      give_withheld_answer();
  } else if (is_command(line, "ponderhit")) {
    if (running)
      on_ponderhit();
    else
      give_withheld_answer();
  } else if (is_command(line, "quit")) {
    end_engine(0);
  } else if (is_command(line, "epd")) {
    // It sets up positions of its own: never under a running search.
    if (!running) run_epd_test(number_argument(line, "epd", INT32_MIN, INT32_MAX));
  } else if (is_command(line, "perft")) {
    if (!running) run_perft(number_argument(line, "perft", 0, 64));
  } else if (is_command(line, "bench")) {
    if (!running) run_bench();
  } else if (is_command(line, "d")) {
    if (!running) print_board();
  } else if (is_command(line, "eval")) {
    if (!running) print_evaluation();
  }
  fflush(stdout);
}

void process_command() {
  fflush(stdout);
  // Idle: the tables' pages are had now rather than in the next search.
  while (!input_available() && prefault_step()) {
  }
  if (read_line(input_line, INPUT_LINE_SIZE) < 0) end_engine(0);
  if (last_line_was_cut()) print_line_cut(INPUT_LINE_SIZE - 1);
  handle_command();
}
