/*
 * Defines the process's single position, with cur_state starting at the root record.
 */
#include "board/board.h"

Board board;
PlyState ply_stack[MAX_PLY];
PlyState* cur_state = ply_stack;
uint64_t key_history[KEY_HISTORY_SIZE];
int32_t key_count = 0;
uint64_t node_count = 0;
