// The "epd N" test run: every position of op.epd searched to N plies, with
// times, their running geometric mean and the speed.
#include "uci/epd.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/shared_area.h"
#include "board/board.h"
#include "platform/clock.h"
#include "search/control.h"
#include "uci/output.h"
#include "uci/position.h"

constexpr int EPD_MAX_POSITIONS = 4000;
constexpr int EPD_LINE_SIZE = 65536;

void run_epd_test(int depth) {
  FILE* file = std::fopen("op.epd", "r");
  if (file == nullptr) {
    std::printf("File not found\n");
    std::fflush(stdout);
    return;
  }
  output_enabled = 0;
  int positions = 0;
  int64_t total_time = 1;
  uint64_t total_nodes_run = 0;
  double log_sum = 0;

  static char line[EPD_LINE_SIZE];
  while (positions < EPD_MAX_POSITIONS && std::fgets(line, EPD_LINE_SIZE, file) != nullptr) {
    if (char* lf = std::strchr(line, '\n')) *lf = 0;
    if (line[strspn(line, " \t\r")] == 0) continue;
    // A line the FEN reader rejects is not a position of the run.
    if (!setup_position(line)) continue;
    positions++;

    SearchLimits limits;
    limits.root_passes_only = 1;
    limits.depth = depth;
    limits.infinite = 0;
    limits.move_time = 100000000;  // out of reach
    limits.move_time_given = 1;
    limits.read_input = 0;
    if (!start_search(limits)) continue;
    const int64_t elapsed = now_ms() - search_state.start;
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
  search_state.input_polling = 1;
  search_state.unlimited = 1;
  search_state.depth_limit = NO_DEPTH_LIMIT;
}
