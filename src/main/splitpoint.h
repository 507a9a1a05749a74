// Split points: the records through which the main process hands moves of a
// node to its children, the messages between processes, and the child's
// service loop. The owner's side of a split node lives in search/split.h.
#pragma once

#include <cstdint>

#include "base/shared_area.h"
#include "platform/atomic.h"
#include "platform/jump.h"

// A child's context while it searches a split-point move; an abort message
// jumps back to it.
extern JumpContext worker_point;
// 1 while worker_point belongs to a live frame (a child inside a joined move).
extern volatile int worker_point_armed;

// Spin lock of a split point: compare-and-exchange 0 -> 1 with a pause
// between attempts; released by exchange with 0.
inline void lock_split_point(SplitPoint& sp) { spin_lock(&sp.lock); }
inline void unlock_split_point(SplitPoint& sp) { spin_unlock(&sp.lock); }

// Messages are single bits of the receiver's flags word.
inline void send_flag(int process, uint32_t flag) { atomic_or(&shared_area->slots[process].flags, flag); }
inline bool take_flag(uint32_t flag) { return atomic_test_and_clear(&own_slot().flags, flag); }

// Split point `index` of the own slot (index = ply of the node).
inline SplitPoint& own_split_point(int index) { return own_slot().split_points[index]; }
int split_point_index(const ProcessSlot& slot, const SplitPoint& sp);

// Mask bit of split point `index` in the own slot (low mask below 64, high
// mask from 64 on), set and cleared with atomic or / and.
void set_split_mask(int index);
void clear_split_mask(int index);

// Back to "free": active, best_move, current, move_count, singular_level
// and joined are 0.
void clear_split_point(SplitPoint& sp);

// The current position (record, board, last keys, killers below the node,
// hash date) into a snapshot, and back into ply_stack[index], which becomes
// cur_state.
void save_split_position(SplitSnapshot& snap);
void load_split_position(const SplitSnapshot& snap, int index);

// Stops the other searchers of an own split point (abort message to every
// taker of an unfinished entry) and unpublishes it.
void release_split_point(SplitPoint& sp, bool lock_held);
// The same for every active own split point from `index` to 63.
void release_split_points_from(int index);

// How much a child wants to join split point sp at its entry k (larger is
// better), and the choice among the main process's published split points:
// the index of the best one with its entry in *entry, or -1.
int split_priority(const SplitPoint& sp, int k);
int choose_split_point(const ProcessSlot& slot, int* entry);

// Messages, and in a child with polling = 0 also the wait for work and the
// search of one joined move. With polling = 1 (the searches every 16 nodes)
// it only serves messages; it may then not return: an abort jumps to
// worker_point, a cutoff at an own split point to that point's cutoff_point.
void split_point_service(int polling);
