// The "bench" command: a fixed set of positions searched to a fixed depth.
#pragma once

#include <cstdint>

constexpr int BENCH_DEPTH = 11;

// Searches every bench position after a new game, with one process, and
// prints "Nodes searched: N" and "Nodes/second: N". Returns the node total.
uint64_t run_bench();
