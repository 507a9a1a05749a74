// Costs of the platform calls the search makes while it runs: the clock and
// the input poll (every 16,384 nodes), and the slot-flag operations (every
// 16 nodes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "base/shared_area.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/input.h"

static void BM_now_ms(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(now_ms());
}
BENCHMARK(BM_now_ms);

static void BM_input_available_idle_pipe(benchmark::State& state) {
  int fds[2];
  if (pipe(fds) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  input_use_fd(fds[0]);
  for (auto _ : state) benchmark::DoNotOptimize(input_available());
  input_use_fd(0);
  close(fds[0]);
  close(fds[1]);
}
BENCHMARK(BM_input_available_idle_pipe);

static void BM_flag_test_and_clear(benchmark::State& state) {
  uint32_t flags = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(atomic_test_and_clear(&flags, FLAG_ABORT));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_flag_test_and_clear);
