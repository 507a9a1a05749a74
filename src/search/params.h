// Every margin, reduction and depth threshold of the node searches, in one
// place. Depths are in half plies (one ply = 2), margins in centipawns.
#pragma once

// Periodic polls.
constexpr uint64_t NODES_PER_REPORT = 16;  // shared node total and split-point messages
constexpr uint64_t NODES_PER_TIME_POLL = 16384;

constexpr int MAX_SEARCH_PLY = 126;  // at this ply a node returns its static score

// Static cutoff: static_score - 8 * depth - 32 * max(depth - 5, 0) - 90 >= beta.
constexpr int STATIC_CUT_PER_DEPTH = 8;
constexpr int STATIC_CUT_DEEP_FROM = 5;
constexpr int STATIC_CUT_DEEP_PER_DEPTH = 32;
constexpr int STATIC_CUT_BASE = 90;
constexpr int STATIC_CUT_MAX_DEPTH = 13;

// Razoring: static_score + 50 < beta at depth <= 3.
constexpr int RAZOR_MARGIN = 50;
constexpr int RAZOR_MAX_DEPTH = 3;

// Depth from which a scout node consults the PV hash table, and from which
// results are fail-hard (beta - 1 / beta) instead of fail-soft.
constexpr int PV_HASH_PROBE_DEPTH = 20;
constexpr int FAIL_HARD_DEPTH = 10;

// Internal iterative deepening.
constexpr int IID_MIN_DEPTH = 12;  // scout nodes
constexpr int IID_REDUCTION = 8;
constexpr int IID_TABLE_SLACK = 12;  // a table bound within this depth makes it needless
constexpr int PV_IID_MIN_DEPTH = 6;
constexpr int PV_IID_TABLE_SLACK = 8;
constexpr int PV_IID_STEPS = 5;  // alpha - 8, -16, -32, -64, -128
constexpr int PV_IID_FIRST_MARGIN = 8;

// Null move.
constexpr int NULL_MIN_DEPTH = 4;
constexpr int NULL_MARGIN = 3;            // static_score + 3 >= beta
constexpr int NULL_REDUCTION = 8;         // the null-move child is searched at depth - 8
constexpr int NULL_PAWN_TEST_DEPTH = 10;  // below it, an enemy pawn about to promote forbids it
constexpr int NULL_UPPER_SLACK = 10;
constexpr int NULL_LOWER_SLACK = 12;
constexpr int NULL_STORE_MAX_DEPTH = 12;  // null-move cutoffs below this depth are stored
constexpr int NULL_MIN_BETA = -30000;

// Scores beyond this are mate scores.
constexpr int NEAR_MATE = 30000;

// Extensions.
constexpr int CHECK_EXT_DEPTH = 16;  // checks get 2 below this depth, 1 above
constexpr int PASSER_EXT_DEPTH = 16;
constexpr int PASSER_EXT_MIN_RANK = 5;  // rank index from the mover's side
constexpr int RECAPTURE_EXT_DEPTH = 16;
constexpr int SINGULAR_MIN_DEPTH = 16;  // scout and evasion nodes
constexpr int PV_SINGULAR_MIN_DEPTH = 12;
constexpr int SINGULAR_MAX_REDUCTION = 12;  // sdepth = depth - min(depth / 2, 12)
constexpr int PV_SINGULAR_MARGIN1_CAP = 16;
constexpr int PV_SINGULAR_MARGIN2_CAP = 32;
constexpr int NO_NULL_CHILD_SLACK = 12;  // a child of a vouched hash move gets SF_NO_NULL

// Move loop of scout nodes.
constexpr int FUTILITY_BASE = 70;  // f = static + 70 + 8 * depth + 32 * max(depth - 7, 0)
constexpr int FUTILITY_PER_DEPTH = 8;
constexpr int FUTILITY_DEEP_FROM = 7;
constexpr int FUTILITY_DEEP_PER_DEPTH = 32;
constexpr int FUTILITY_MAX_DEPTH = 19;
constexpr int FUTILITY_PAWN_BASE = 200;  // g = static + 200 + 32 * depth
constexpr int FUTILITY_PAWN_PER_DEPTH = 32;
constexpr int MOVE_COUNT_BASE = 3;  // limit = depth * depth / 6 + 3
constexpr int MOVE_COUNT_DIVISOR = 6;
constexpr int LMR_MIN_DEPTH = 6;
constexpr int LMR_MIN_DEPTH_FLOOR = 3;  // a reduced search never goes below depth 3
constexpr int LMR_BAD_SEE_MARGIN = -50;
constexpr int LMR_BAD_SEE_EXTRA = 2;
constexpr int GAIN_MARGIN = 10;  // quiet move: static + 10 + gain < beta
constexpr int GAIN_PRUNE_MAX_DEPTH = 3;
constexpr int LATE_GAIN_MIN_COUNT = 7;
constexpr int LATE_GAIN_PER_LOG = 25;
constexpr int SEE_PRUNE_MAX_DEPTH = 9;
constexpr int SEE_PRUNE_MARGIN = -50;
constexpr int BAD_CAPTURE_PRUNE_DEPTH = 5;

// Quiescence.
constexpr int STAND_PAT_BONUS = 3;
constexpr int QS_GAIN_MIN_DEPTH = -4;     // quiet hash moves by gain down to this depth
constexpr int QS_CHECKS_MIN_DEPTH = -2;   // below it, captures only
constexpr int QS_NO_CHECKS_MARGIN = 50;   // at depth < 0 with static + 50 < alpha: no checks
constexpr int QS_POSITIONAL_MARGIN = 30;  // positional quiet moves need static + 30 >= alpha
constexpr int QS_GAIN_MARGIN_BONUS = 6;   // gain_margin = alpha - static + 6
constexpr int QS_POSITIONAL_MOVES = 3;
constexpr int QS_EVASION_MARGIN = 10;  // static - 10 in the evasion searches
constexpr int QS_QUIET_EVASIONS = 3;   // later quiet evasions must give check
constexpr int EVASION_LADDER_MAX_DEPTH = 3;
constexpr int EVASION_LOWER_SLACK = 8;  // a lower bound this much shallower still orders the node

// Delta ladder: rows of (margin, the pieces removed from target_mask).
constexpr int DELTA_PAWN = 200;
constexpr int DELTA_MINOR = 500;
constexpr int DELTA_ROOK = 700;
constexpr int DELTA_QUEEN = 1400;

// Split points are offered from this depth on (parallel search).
constexpr int SPLIT_MIN_DEPTH = 10;
