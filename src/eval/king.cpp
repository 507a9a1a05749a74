/*
 * Constant weights that king_safety looks up by attack units and eval_passers by relative rank.
 */
#include "eval/king.h"

const int king_danger[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// These bonuses add up: with every condition met, rank 6 collects pack(55, 110) before the queen
// race.
const PackedScore passer_free_square[8] = {0, 0, 0, pack(1, 2), pack(2, 3), pack(3, 5), pack(5, 10), 0};
const PackedScore passer_no_own_piece[8] = {0, 0, 0, 0, 0, pack(3, 5), pack(5, 10), 0};
const PackedScore passer_no_enemy[8] = {0, 0, 0, 0, pack(5, 10), pack(15, 30), pack(25, 50), 0};
const PackedScore passer_safe_path[8] = {0, 0, 0, 0, pack(5, 10), pack(10, 20), pack(20, 40), 0};
const PackedScore passer_queen_race[8] = {0, 0, 0, pack(5, 5), pack(10, 10), pack(20, 20), pack(40, 40), 0};
