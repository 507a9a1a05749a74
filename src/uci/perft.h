// Move-path enumeration from the current position: counts every legal move
// sequence to a depth with the engine's own make/unmake, generators and
// legality filter, adding the promotions the generators leave out.
#pragma once

#include <cstdint>

// Leaf count of the current position at `depth` plies (depth 0 counts 1).
// The depth is limited to what the ply stack above the current record holds.
uint64_t perft(int depth);

// The "perft N" command: one "<move>: <count>" line per legal root move,
// then "Nodes searched: <total>".
void run_perft(int depth);
