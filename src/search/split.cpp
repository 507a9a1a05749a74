#include "search/split.h"


#include "base/roles.h"
#include "board/board.h"
#include "board/history.h"
#include "board/makemove.h"
#include "board/picker.h"
#include "main/splitpoint.h"
#include "search/move_search.h"
#include "search/control.h"
#include "search/params.h"
#include "search/search.h"
#include "search/tt.h"

// Every move of a position fits, with the zero move after the last.
static_assert(MOVE_LIST_SIZE < SPLIT_MOVES);

SplitPoint* offer_split_point(int pv_node, int alpha, int beta, int depth, int singular_level) {
  if (!is_main || thread_count <= 1 || depth < SPLIT_MIN_DEPTH || shared_area == nullptr) return nullptr;
  if (search_state.limits.one_process) return nullptr;
  const int index = ply();
  // Record 0 belongs to the root, which never splits.
  if (index <= 0 || index >= SPLIT_POINTS) return nullptr;
  SplitPoint& sp = own_split_point(index);
  clear_split_point(sp);
  sp.pv_node = pv_node;
  sp.alpha = alpha;
  sp.beta = beta;
  sp.depth = depth;
  sp.singular_level = singular_level;
  return &sp;
}

void defer_split_move(SplitPoint* sp, Move move, int search_depth, int full_depth, int stage, int extension) {
  SplitMove& e = sp->moves[sp->move_count++];
  e.score = 0;
  e.move = move;
  e.search_depth = uint8_t(search_depth);
  e.full_depth = uint8_t(full_depth);
  e.stage = uint8_t(stage);
  e.extension = uint8_t(extension);
  e.taker = 0;
  e.status = 0;
}

void split_history_tries(const SplitPoint* sp, Move cutoff_move, int bonus) {
  for (int k = 0; k < sp->move_count; k++) {
    const SplitMove& e = sp->moves[k];
    if ((e.status & SPLIT_DONE) && e.stage == PICK_QUIET && e.move != cutoff_move) history_try(e.move, bonus);
  }
}

// Ends the node (lock held) when a result at or above beta is in: the
// record's alpha tells, whoever reported it.
static bool cutoff_in(SplitPoint& sp, SplitOutcome& out) {
  if (sp.alpha < sp.beta || sp.best_move == 0) return false;
  out = {SPLIT_CUTOFF, sp.alpha, Move(sp.best_move)};
  release_split_point(sp, true);
  unlock_split_point(sp);
  return true;
}

// The owner searches entry k itself. The lock is held on entry and, unless
// the node ended (true, with out filled and the split point released), on
// return.
template <int Us> static bool owner_search(SplitPoint& sp, int k, SplitOutcome& out) {
  SplitMove& e = sp.moves[k];
  const int alpha = sp.alpha, beta = sp.beta, pv = sp.pv_node;
  const Move m = e.move;
  const int search_depth = e.search_depth, full_depth = e.full_depth, ext = e.extension;
  unlock_split_point(sp);
  for (int i = 1; i < thread_count && i < MAX_PROCESSES; i++) send_flag(i, FLAG_NEW_WORK);
  if (!pv) {
    // Another line may have settled this node in the table meanwhile.
    const BoundsProbe b = hash_probe_bounds(beta, sp.depth);
    if (b.found) {
      release_split_point(sp, false);
      out = {SPLIT_DECIDED, b.value, b.move};
      return true;
    }
  }
  const int v = split_move_value<Us>(m, search_depth, full_depth, ext, alpha, beta, pv);
  lock_split_point(sp);
  e.score = v;
  e.status |= SPLIT_DONE;
  if (v > sp.alpha) {
    sp.alpha = v;
    sp.best_move = m;
  }
  if (v >= beta) {
    release_split_point(sp, true);
    unlock_split_point(sp);
    out = {SPLIT_CUTOFF, v, m};
    return true;
  }
  return false;
}

// The two passes over the published entries; the lock is held on entry.
template <int Us> __attribute__((noinline)) static SplitOutcome work_passes(SplitPoint& sp) {
  SplitOutcome out{SPLIT_NO_CUTOFF, 0, 0};
  const int own = process_index;
  const int count = sp.move_count;
  // First pass: every entry nobody has taken.
  for (int k = 0; k < count; k++) {
    sp.current = k;
    if (cutoff_in(sp, out)) return out;
    SplitMove& e = sp.moves[k];
    if (e.status & (SPLIT_DONE | SPLIT_TAKEN)) continue;
    e.status |= SPLIT_TAKEN;
    e.taker = uint8_t(own);
    if (owner_search<Us>(sp, k, out)) return out;
  }
  // Second pass: what the others have not finished, we take over.
  for (int k = 0; k < count; k++) {
    if (cutoff_in(sp, out)) return out;
    SplitMove& e = sp.moves[k];
    if (e.status & SPLIT_DONE) continue;
    if (e.taker != own) send_flag(e.taker, FLAG_ABORT);
    e.taker = uint8_t(own);
    if (owner_search<Us>(sp, k, out)) return out;
  }
  if (cutoff_in(sp, out)) return out;
  out = {SPLIT_NO_CUTOFF, sp.alpha, Move(sp.best_move)};
  release_split_point(sp, true);
  unlock_split_point(sp);
  return out;
}

template <int Us> SplitOutcome work_split_point(SplitPoint* p) {
  SplitPoint& sp = *p;
  const int index = ply();
  lock_split_point(sp);
  sp.active = 1;
  set_split_mask(index);
  sp.moves[sp.move_count].move = 0;
  save_split_position(sp.snapshot);
  if (save_context(sp.cutoff_point) != 0) {
    // A child's result cut the node off while we searched below it; only
    // sp and index, both unchanged since the save, are used here.
    const Move m = Move(sp.best_move);
    load_split_position(sp.snapshot, index);
    release_split_points_from(index);
    return {SPLIT_CUTOFF, sp.beta, m};
  }
  return work_passes<Us>(sp);
}

template SplitOutcome work_split_point<WHITE>(SplitPoint*);
template SplitOutcome work_split_point<BLACK>(SplitPoint*);
