// The root of the search: root moves, one pass over them at a depth and
// window, the MultiPV pass, and the iterative-deepening driver.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "board/board.h"

struct RootMove {
  uint32_t move;
  int32_t order;  // ordering key for the next iteration
  int32_t reserved[2];
};
static_assert(sizeof(RootMove) == 16);

constexpr int MAX_ROOT_MOVES = 256;
constexpr int MAX_MULTIPV_MOVES = MAX_ROOT_MOVES;

extern int root_move_count;
extern RootMove root_moves[MAX_ROOT_MOVES + 1];  // terminated by move 0
extern ScoredMove multipv_moves[MAX_MULTIPV_MOVES + 1];

extern Move root_best_move;
extern int root_best_score;
extern int previous_score;
extern int last_depth;
extern int last_exact_score;
extern int last_root_score;
extern int64_t nodes_per_ms;
extern int instant_count;
extern int root_has_no_move;  // the latest search found no legal root move
extern int current_depth;     // depth (half plies) of the iteration in progress

template <int Us> void prepare_root_moves();
template <int Us> int root_search(int alpha, int beta, int depth);
template <int Us> int multipv_root_search(int depth);
// Returns 1 when the search ran out of depth.
template <int Us> int iterative_deepening();

// For the side to move of the current position.
inline void prepare_root_moves_for_side() {
  if (cur_state->side_to_move == WHITE)
    prepare_root_moves<WHITE>();
  else
    prepare_root_moves<BLACK>();
}
inline int root_search_for_side(int alpha, int beta, int depth) {
  return cur_state->side_to_move == WHITE ? root_search<WHITE>(alpha, beta, depth)
                                          : root_search<BLACK>(alpha, beta, depth);
}
inline int iterative_deepening_for_side() {
  return cur_state->side_to_move == WHITE ? iterative_deepening<WHITE>() : iterative_deepening<BLACK>();
}

// Resets the search and time-control state (part of new_game).
void reset_search_state();
