// The owner's side of a split point: a node of the main process that hands
// its later moves to the children. The node prepares the record before its
// move loop, defers moves into it instead of searching them, and, when the
// picker is exhausted, publishes the list and works through it together
// with whoever joins.
#pragma once

#include "base/shared_area.h"
#include "base/types.h"

// This node's split point, cleared and filled with the window, or null when
// the node does not split (a child process, one process, depth below the
// split depth). Nothing is visible to other processes yet.
SplitPoint* offer_split_point(int pv_node, int alpha, int beta, int depth, int singular_level);

// Appends a move to be searched later, at search_depth first and at
// full_depth on a fail-high.
void defer_split_move(SplitPoint* sp, Move move, int search_depth, int full_depth, int stage, int extension);

// How working through a split point ended.
enum SplitEnd { SPLIT_NO_CUTOFF, SPLIT_CUTOFF, SPLIT_DECIDED };
struct SplitOutcome {
  SplitEnd end;
  int value;  // cutoff value, the bound from the table, or the record's alpha
  Move move;  // cutoff move, or the move that raised alpha (0 when none)
};

// Publishes the deferred moves and searches them (the caller's node is the
// current position and has deferred at least one move). On return the split
// point is released and the position is the node's again; a cutoff found by
// a child comes back here from deep inside the owner's own search.
// SPLIT_DECIDED: a null-window node that the main table decided meanwhile.
template <int Us> SplitOutcome work_split_point(SplitPoint* sp);

// History tries after a cutoff at a split node: every finished entry from
// the ordinary quiet stage other than the cutoff move.
void split_history_tries(const SplitPoint* sp, Move cutoff_move, int bonus);
