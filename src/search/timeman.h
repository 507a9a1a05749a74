// Time budget, the stop rule and the input polls of a running search.
#pragma once

#include <cstdint>

#include "search/control.h"

// Sets hard_time and soft_time of search_state from the clock t and
// increment inc of the side to move (ms), movestogo and movetime, under
// search_state.movetime_given, search_options.ponder and the CPUTime mode.
void set_time_budget(int t, int inc, int movestogo, int movetime);

// 1 when a search that has run `elapsed` ms should stop. inner = 1 inside the
// tree (absolute limit only), 0 at the root (the full rule).
int time_exceeded(const IterationFlags& flags, int elapsed, int inner);

// The two polls: serve waiting input (search_hooks.serve_input), show the
// pending currmove, and abort the search (jump to search_state.abort_point)
// when it has to end.
void poll_in_search(int inner);
void poll_at_root();

// True when the search has a node limit and all processes together have
// searched that many nodes (as far as they have reported them).
bool node_limit_reached();

// "ponderhit": the clock starts to count (from the "go").
void on_ponderhit();

// Charges the CPUTime clock for the search that just ended.
void update_cpu_clock();

// Back to the start-up values (part of the new-game reset).
void reset_time_state();
