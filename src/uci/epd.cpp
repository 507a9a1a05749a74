// The "epd N" test run: every position of op.epd searched to N plies, with
// times, their running geometric mean and the speed.
#include "uci/epd.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/shared_area.h"
#include "board/board.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "search/root.h"
#include "search/search.h"
#include "search/tt.h"
#include "uci/output.h"
#include "uci/position.h"
#include "uci/timeman.h"
#include "uci/uci.h"

constexpr int EPD_MAX_POSITIONS = 4000;

// Run totals; statics, because an abort jump lands in the middle of the run.
static int positions;
static int64_t total_time;
static uint64_t total_nodes_run;
static double log_sum;

// Iterations 4, 6, ... up to 2 * depth. Returns 0 when the depth is out of
// reach (no result line for this position).
static int search_to_depth(int depth) {
  for (int d = 4;; d += 2) {
    if (d >= 128) return 0;
    current_depth = d;
    search_running = 1;
    mark_hash_tables_used();
    if (shared_area != nullptr) atomic_exchange(&own_slot().state, 1u);
    root_search_for_side(-MATE_VALUE, MATE_VALUE, d);
    if (d >= 2 * depth) return 1;
  }
}

void run_epd_test(int depth) {
  FILE* file = std::fopen("op.epd", "r");
  if (file == nullptr) {
    std::printf("File not found\n");
    std::fflush(stdout);
    return;
  }
  unlimited_search = 1;
  output_enabled = 0;
  input_polling = 0;
  positions = 0;
  total_time = 1;
  total_nodes_run = 0;
  log_sum = 0;

  while (positions < EPD_MAX_POSITIONS && std::fgets(input_line, INPUT_LINE_SIZE, file) != nullptr) {
    if (char* lf = std::strchr(input_line, '\n')) *lf = 0;
    if (input_line[strspn(input_line, " \t\r")] == 0) continue;
    // A line the FEN reader rejects is not a position of the run.
    if (!setup_position(input_line)) continue;
    own_last_move = 0;
    evaluate();
    prepare_root_moves_for_side();

    unlimited_search = 0;
    soft_time = hard_time = 100000000;
    movetime_given = 1;
    depth_limit = 127;
    stop_requested = 0;
    node_count = 0;
    reset_search_polls();
    if (shared_area != nullptr) shared_area->total_nodes = 0;
    positions++;
    search_start = now_ms();

    static volatile int printable;
    printable = 0;
    if (sigsetjmp(abort_point, 0) == 0) printable = search_to_depth(depth);

    if (shared_area != nullptr) atomic_exchange(&own_slot().state, 0u);
    search_running = 0;
    cur_state = ply_stack;
    if (!printable) continue;
    const int64_t elapsed = now_ms() - search_start;
    total_time += elapsed;
    total_nodes_run += shared_area != nullptr ? shared_area->total_nodes : node_count;
    log_sum += std::log(double(elapsed));
    const double mean = std::exp(log_sum / positions);
    const int speed = int(total_nodes_run * 1000 / uint64_t(total_time));
    std::printf("Position %d: %d [%.0lf, %d]\n", positions, int(elapsed), mean, speed);
    std::fflush(stdout);
  }
  if (positions == 0) std::printf("Empty file\n");
  std::fflush(stdout);
  std::fclose(file);
  // Back to normal: the GUI must be heard and answered again.
  output_enabled = 1;
  input_polling = 1;
  unlimited_search = 1;
  depth_limit = 128;
}
