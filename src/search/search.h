// The node searches: null-window (scout) and full-window (PV) interior
// nodes, the quiescence and evasion searches and the exclusion searches of
// the singular test. Every procedure exists per side to move (Us).
// Depths count half plies; scores are centipawns for the side to move.
#pragma once

#include <cstdint>

#include "base/types.h"

// Search flags of scout_search and the searches of the quiescence file.
// Bits 0-15 carry a hint move, bits 16-19 the extension the parent gave.
constexpr uint32_t SF_PROBE_HASH = 0x100000;   // quiescence nodes probe the table
constexpr uint32_t SF_DRAW_CHECKS = 0x200000;  // mate distance, ply limit, fifty, repetition
constexpr uint32_t SF_EVALUATE = 0x400000;     // evaluate on entry
constexpr uint32_t SF_NO_NULL = 0x800000;      // no null move, no internal deepening
constexpr uint32_t SF_NO_KILLER = 0x1000000;   // a cutoff leaves the killers alone
constexpr uint32_t SF_NEED_MOVE = 0x2000000;   // the node must deliver a move

constexpr uint32_t SF_CHILD = SF_PROBE_HASH | SF_DRAW_CHECKS | SF_EVALUATE;            // 0x700000
constexpr uint32_t SF_IID = SF_PROBE_HASH | SF_NO_NULL | SF_NO_KILLER | SF_NEED_MOVE;  // 0x3900000

// Flags of a child after a normal move with the given extension, and of the
// full-depth re-search of a reduced move.
constexpr uint32_t child_flags(int extension) { return uint32_t(extension | 0x70) << 16; }
constexpr uint32_t research_flags(int extension) { return uint32_t(extension | 0xF0) << 16; }
constexpr int parent_extension(uint32_t flags) { return int(flags >> 16) & 0xF; }

template <int Us> int scout_search(int beta, int depth, uint32_t flags);
template <int Us> int pv_search(int alpha, int beta, int depth, uint32_t flags);
template <int Us> int qsearch(int alpha, int beta, int depth, uint32_t flags);
template <int Us> int qsearch_evasion(int alpha, int beta, int depth, uint32_t flags);
template <int Us> int evasion_search(int beta, int depth, uint32_t flags);
template <int Us> int exclusion_search(int beta, int depth, Move excluded);
template <int Us> int exclusion_evasion_search(int beta, int depth, Move excluded);

// Null move for the side Us: pushes a record with the other side to move.
template <int Us> void null_move();
void undo_null_move();

// 2 (pv) or 1 for a passed pawn leaving its sixth or seventh rank while
// depth < 16, else 0.
template <int Us> int passer_extension(Move move, int depth, int pv);

// Node-count bookkeeping of the periodic polls: node_count at the last
// report to the shared total and at the last time poll. The root resets
// both at the start of a search.
extern uint64_t nodes_reported;
extern uint64_t nodes_at_last_poll;
void reset_search_polls();

// The two periodic polls that scout_search and exclusion_search make on
// entry: the shared node total and messages every 16 nodes, the clock and
// input every 16384 nodes (main process only).
void search_polls();
