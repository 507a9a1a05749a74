#include "main/splitpoint.h"

#include <cstdlib>
#include <cstring>

#include "base/roles.h"
#include "board/board.h"
#include "board/castling.h"
#include "board/makemove.h"
#include "platform/clock.h"
#include "search/move_search.h"
#include "search/search.h"
#include "search/tt.h"

JumpContext worker_point;
volatile int worker_point_armed = 0;

int split_point_index(const ProcessSlot& slot, const SplitPoint& sp) { return int(&sp - slot.split_points); }

void set_split_mask(int index) {
  ProcessSlot& own = own_slot();
  if (index < 64)
    atomic_or(&own.split_mask_low, uint64_t(1) << index);
  else
    atomic_or(&own.split_mask_high, uint64_t(1) << (index - 64));
}

void clear_split_mask(int index) {
  ProcessSlot& own = own_slot();
  if (index < 64)
    atomic_and(&own.split_mask_low, ~(uint64_t(1) << index));
  else
    atomic_and(&own.split_mask_high, ~(uint64_t(1) << (index - 64)));
}

void clear_split_point(SplitPoint& sp) {
  sp.active = 0;
  sp.best_move = 0;
  sp.current = 0;
  sp.move_count = 0;
  sp.singular_level = 0;
  sp.joined = 0;
}

// Killers travel for the 16 records after the node's, never past record 126.
static int killer_plies_after(int index) {
  const int room = MAX_PLY - 2 - index;
  return room < 0 ? 0 : room < SNAPSHOT_KILLER_PLIES ? room : SNAPSHOT_KILLER_PLIES;
}

void save_split_position(SplitSnapshot& snap) {
  const int n = key_count < SNAPSHOT_KEYS - 1 ? key_count : SNAPSHOT_KEYS - 1;
  snap.key_count = n;
  std::memcpy(snap.keys, &key_history[key_count - n], sizeof(uint64_t) * size_t(n + 1));
  snap.state = *cur_state;
  snap.board = board;
  snap.hash_date = hash_date;
  snap.castling = castling_setup;
  const int index = ply();
  const int plies = killer_plies_after(index);
  for (int i = 0; i < plies; i++) {
    snap.killers[i][0] = ply_stack[index + 1 + i].killers[0];
    snap.killers[i][1] = ply_stack[index + 1 + i].killers[1];
  }
}

void load_split_position(const SplitSnapshot& snap, int index) {
  ply_stack[index] = snap.state;
  cur_state = &ply_stack[index];
  board = snap.board;
  const int n = snap.key_count;
  std::memcpy(key_history, snap.keys, sizeof(uint64_t) * size_t(n + 1));
  key_count = n;
  if (snap.hash_date > int(hash_date)) hash_date = uint16_t(snap.hash_date);
  // A child keeps the rules of the last position it searched until they change.
  if (std::memcmp(&snap.castling, &castling_setup, sizeof castling_setup) != 0) set_castling(snap.castling);
  const int plies = killer_plies_after(index);
  for (int i = 0; i < plies; i++) {
    ply_stack[index + 1 + i].killers[0] = snap.killers[i][0];
    ply_stack[index + 1 + i].killers[1] = snap.killers[i][1];
  }
}

void release_split_point(SplitPoint& sp, bool lock_held) {
  if (!lock_held) lock_split_point(sp);
  if (sp.active) {
    for (int k = 0; k < sp.move_count; k++) {
      const SplitMove& e = sp.moves[k];
      if ((e.status & SPLIT_TAKEN) && !(e.status & SPLIT_DONE) && e.taker != process_index)
        send_flag(e.taker, FLAG_ABORT);
    }
  }
  sp.active = 0;
  clear_split_mask(split_point_index(own_slot(), sp));
  if (!lock_held) unlock_split_point(sp);
}

void release_split_points_from(int index) {
  if (index >= 64 || shared_area == nullptr) return;
  ProcessSlot& own = own_slot();
  uint64_t mask = atomic_load(&own.split_mask_low) & (~uint64_t(0) << index);
  while (mask) release_split_point(own.split_points[pop_lsb(mask)], false);
}

// First entry after the owner's current one that nobody took; move_count
// when there is none.
static int first_free_entry(const SplitPoint& sp) {
  int k = sp.current + 1;
  while (k < sp.move_count && (sp.moves[k].status & SPLIT_TAKEN)) k++;
  return k;
}

int split_priority(const SplitPoint& sp, int k) {
  const int weight = 8 + (sp.depth >= 20 ? 2 : 0) + (sp.joined == 0 ? 1 : 0);
  return (sp.current - k) * 16384 / k + 1024 * sp.depth + 2048 * sp.singular_level + 131072 * weight;
}

// A published split point a child may join at entry k: still open, not
// locked, and not the last entry (the owner searches that one itself).
static bool joinable(const SplitPoint& sp, int& k) {
  if (!sp.active || sp.lock != 0 || sp.alpha >= sp.beta) return false;
  k = first_free_entry(sp);
  return k < sp.move_count - 1;
}

int choose_split_point(const ProcessSlot& slot, int* entry) {
  int best = -1, best_priority = 0;
  uint64_t mask = atomic_load(&slot.split_mask_low);
  while (mask) {
    const int j = pop_lsb(mask);
    const SplitPoint& sp = slot.split_points[j];
    int k;
    if (!joinable(sp, k)) continue;
    const int priority = split_priority(sp, k);
    if (best < 0 || priority > best_priority) {
      best = j;
      best_priority = priority;
      *entry = k;
    }
  }
  return best;
}

// Messages: a cutoff found by another process at one of our split points
// sends us back into that node; terminate ends the process.
static void serve_messages() {
  ProcessSlot& own = own_slot();
  const uint32_t flags = atomic_load(&own.flags);
  if ((flags & FLAG_CUTOFF) && take_flag(FLAG_CUTOFF)) {
    uint64_t mask = atomic_load(&own.split_mask_low);
    while (mask) {
      SplitPoint& sp = own.split_points[pop_lsb(mask)];
      if (!sp.active || sp.best_move == 0 || sp.alpha < sp.beta) continue;
      lock_split_point(sp);
      const bool cut = sp.active && sp.best_move != 0 && sp.alpha >= sp.beta;
      unlock_split_point(sp);
      if (cut) jump_to(sp.cutoff_point);
    }
  }
  if (flags & FLAG_TERMINATE) exit(0);
}

// Joins entry k of the main process's split point sp (its lock is held and
// the checks passed), searches the move and reports. The lock is released
// here. An abort lands back in this frame through worker_point.
__attribute__((noinline)) static void join_and_search(SplitPoint& sp, int k) {
  ProcessSlot& own = own_slot();
  SplitMove& e = sp.moves[k];
  e.status |= SPLIT_TAKEN;
  e.taker = uint8_t(process_index);
  const Move m = e.move;
  const int search_depth = e.search_depth, full_depth = e.full_depth, ext = e.extension;
  const int alpha = sp.alpha, beta = sp.beta, pv = sp.pv_node;
  // The node goes into the record of its own ply, so that mate distances
  // and the ply limit count from the same root as the owner's.
  load_split_position(sp.snapshot, split_point_index(main_slot(), sp));
  sp.joined |= 1 << process_index;
  atomic_exchange(&own.state, 1u);
  unlock_split_point(sp);

  if (save_context(worker_point) != 0) {
    // The owner took the move over or the node is over: nothing to report.
    worker_point_armed = 0;
    release_split_points_from(0);
    atomic_exchange(&own.state, 0u);
    return;
  }
  worker_point_armed = 1;
  const int v = cur_state->side_to_move == WHITE
                    ? split_move_value<WHITE>(m, search_depth, full_depth, ext, alpha, beta, pv)
                    : split_move_value<BLACK>(m, search_depth, full_depth, ext, alpha, beta, pv);
  worker_point_armed = 0;

  lock_split_point(sp);
  atomic_exchange(&own.state, 0u);
  // A result that arrives after an abort (take-over or release) is dropped.
  if (!take_flag(FLAG_ABORT) && !(e.status & SPLIT_DONE)) {
    e.score = v;
    e.status |= SPLIT_DONE;
    if (v > sp.alpha) {
      sp.alpha = v;
      sp.best_move = m;
      if (v >= sp.beta) send_flag(0, FLAG_CUTOFF);
    }
  }
  unlock_split_point(sp);
}

// An idle child: waits while the main process is idle, joins in index order,
// takes the best entry of a published split point and searches it. Returns
// true after it searched a move.
static bool look_for_work() {
  const ProcessSlot& main = main_slot();
  if (atomic_load(&main.state) == 0) {
    sleep_ms(1);
    return false;
  }
  // Children join in index order: only when every lower index is busy.
  const ProcessSlot& before = shared_area->slots[process_index - 1];
  while (atomic_load(&main.state) == 1 && atomic_load(&before.state) == 0) cpu_pause();
  for (int i = 0; i < process_index; i++)
    if (atomic_load(&shared_area->slots[i].state) == 0) return false;

  int k = 0;
  const int j = choose_split_point(main, &k);
  if (j < 0) {
    ProcessSlot& own = own_slot();
    while (atomic_load(&main.state) == 1) {
      if ((atomic_load(&own.flags) & FLAG_NEW_WORK) && take_flag(FLAG_NEW_WORK)) break;
      cpu_pause();
    }
    return false;
  }
  SplitPoint& sp = shared_area->slots[0].split_points[j];
  int k2;
  if (!joinable(sp, k2) || k2 != k) return false;
  lock_split_point(sp);
  if (!sp.active || sp.alpha >= sp.beta || (sp.moves[k].status & SPLIT_TAKEN) || k >= sp.move_count ||
      atomic_load(&main.state) != 1) {
    unlock_split_point(sp);
    return false;
  }
  join_and_search(sp, k);
  return true;
}

void split_point_service(int polling) {
  if (shared_area == nullptr) return;  // a process without the shared area (tests)
  if ((atomic_load(&own_slot().flags) & FLAG_ABORT) && worker_point_armed && take_flag(FLAG_ABORT))
    jump_to(worker_point);
  for (;;) {
    serve_messages();
    if (is_main || polling) return;
    if (look_for_work()) return;
    // An abort that finds no move under search has nothing to abandon.
    if (atomic_load(&own_slot().flags) & FLAG_ABORT) {
      take_flag(FLAG_ABORT);
      if (worker_point_armed) jump_to(worker_point);
    }
  }
}
