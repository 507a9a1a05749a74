// Small helpers shared by the node searches (scout, PV, quiescence,
// evasion and exclusion). Internal to src/search.
#pragma once

#include "board/board.h"
#include "board/history.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetest.h"
#include "board/picker.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "search/params.h"
#include "search/search.h"
#include "search/tt.h"

inline int floor_log2(unsigned x) { return 31 - __builtin_clz(x); }
inline int min_int(int a, int b) { return a < b ? a : b; }
inline int max_int(int a, int b) { return a > b ? a : b; }

// The own king stands on a square the opponent attacks (after evaluate()).
template <int Us> inline bool in_check() { return (cur_state->attacked_by[Us ^ 1] & board.bitboards[KING + Us]) != 0; }

// The side owns a piece other than pawns and king.
template <int Us> inline bool has_pieces() {
  return (board.bitboards[Us] & ~board.bitboards[PAWN + Us] & ~board.bitboards[KING + Us]) != 0;
}

// Pawns of `Them` on their seventh rank (one step from promoting).
template <int Them> inline Bitboard pawns_on_seventh() {
  constexpr Bitboard RANK_2 = 0x000000000000FF00ULL, RANK_7 = 0x00FF000000000000ULL;
  return board.bitboards[PAWN + Them] & (Them == WHITE ? RANK_7 : RANK_2);
}

// Pawns of `Them` on their seventh rank whose promotion square is empty.
template <int Them> inline Bitboard free_pawns_on_seventh() {
  Bitboard p = pawns_on_seventh<Them>();
  Bitboard empty = ~occupancy();
  return Them == WHITE ? p & (empty >> 8) : p & (empty << 8);
}

// The entry tests of a null-window node (mate distance, ply limit, fifty
// moves, repetition). Returns true with the node's value when one decides it.
inline bool scout_draw_tests(int beta, int& value) {
  const int p = ply();
  if (p - MATE_VALUE >= beta) return value = beta, true;
  if (MATE_VALUE - p < beta) return value = beta - 1, true;
  if (p >= MAX_SEARCH_PLY) {
    evaluate();
    return value = cur_state->static_score, true;
  }
  if (cur_state->fifty_count >= 100 || is_repetition()) return value = 0, true;
  return false;
}

// The move that takes back the side's own previous plain move, when its
// from-square is still free; 0 otherwise (also at the root, which has no
// record of the side's previous move).
inline Move move_back_candidate() {
  if (cur_state->fifty_count < 2 || cur_state == ply_stack) return 0;
  const Move own = (cur_state - 1)->last_move;
  if (!own || move_flag(own) != 0) return 0;
  if (board.squares[move_from(own)] != 0) return 0;
  return make_move_code(move_to(own), move_from(own));
}

// Whether `move` reverses the side's own previous move (a plain move to an
// empty square), the test of the quiescence and PV searches.
inline bool reverses_own_move(Move move) {
  if (cur_state->fifty_count < 2 || cur_state == ply_stack) return false;
  const Move own = (cur_state - 1)->last_move;
  return own && move_flag(move) == 0 && move == make_move_code(move_to(own), move_from(own)) &&
         board.squares[move_to(move)] == 0;
}

// Delta ladder: shrink target_mask by whole piece classes and raise the
// starting value while the static score is far below the bound b.
template <int Us> inline int delta_ladder(int s, int b, int best) {
  constexpr int Them = Us ^ 1;
  Bitboard& mask = cur_state->target_mask;
  if (s + DELTA_PAWN > b) return best;
  best = max_int(best, s + DELTA_PAWN);
  mask &= ~board.bitboards[PAWN + Them];
  if (s + DELTA_MINOR > b) return best;
  best = max_int(best, s + DELTA_MINOR);
  mask &=
      ~(board.bitboards[KNIGHT + Them] | board.bitboards[LIGHT_BISHOP + Them] | board.bitboards[DARK_BISHOP + Them]);
  if (s + DELTA_ROOK > b) return best;
  best = max_int(best, s + DELTA_ROOK);
  mask &= ~board.bitboards[ROOK + Them];
  if (s + DELTA_QUEEN > b) return best;
  best = max_int(best, s + DELTA_QUEEN);
  mask &= ~board.bitboards[QUEEN + Them];
  return best;
}

template <int Us> int exclusion_search(int beta, int depth, Move excluded);
template <int Us> int exclusion_evasion_search(int beta, int depth, Move excluded);

// Singular test of the hash move, once the caller has seen the table vouch
// for it at sdepth. m1 and m2 are the margins of the two levels. Returns the
// new extension and, for a singular move, its level and the depth and
// margin - 1 of the last level that succeeded.
struct SingularResult {
  int extension;
  int level;
  int excluded_depth;
  int excluded_value;
};

template <int Us>
inline SingularResult singular_test(Move hash_move, int extension, int parent_ext, int sdepth, int m1, int m2,
                                    bool check) {
  SingularResult r{extension, 0, 0, 0};
  const int limit = parent_ext == 0 ? 3 : parent_ext == 1 ? 2 : 1;
  if (extension >= limit) return r;
  const int ext1 = parent_ext == 0 ? 2 : 1;
  int v = -MATE_VALUE;
  if (extension < ext1) {
    v = check ? exclusion_evasion_search<Us>(m1, sdepth, hash_move) : exclusion_search<Us>(m1, sdepth, hash_move);
    if (v >= m1) return r;
    r = {ext1, 1, sdepth, m1 - 1};
  }
  if (v < m1 && r.extension < limit) {
    const int w =
        check ? exclusion_evasion_search<Us>(m2, sdepth, hash_move) : exclusion_search<Us>(m2, sdepth, hash_move);
    if (w < m2) r = {limit, 2, sdepth, m2 - 1};
  }
  return r;
}

// Largest entry from list_cursor on (first of equals), swapped to the cursor
// and consumed; 0 when the segment is exhausted. For the lists the
// quiescence and evasion searches walk themselves.
inline Move pick_best(ScoredMove* list, uint32_t& cursor) {
  ScoredMove* first = list + cursor;
  if (*first == 0) return 0;
  ScoredMove* best = first;
  for (ScoredMove* p = first + 1; *p; p++)
    if (*p > *best) best = p;
  ScoredMove t = *best;
  *best = *first;
  *first = t;
  cursor++;
  return scored_move(t);
}

// Extension, pruning and reduction of one move of a null-window move loop
// (scout and exclusion searches), decided before the move is made. Returns
// false when the move is skipped; a pruned quiet move may raise best to the
// estimate it would not have beaten. f is the node's futility value and
// threat the null-move threat (0 = none: every late quiet move is pruned).
template <int Us>
inline bool plan_scout_move(Move m, int stage, int depth, int beta, int stat, int f, int count, int count_limit,
                            Move threat, int& best, int& ext, int& full, int& reduced) {
  PlyState* const st = cur_state;
  const bool check = stage == PICK_CHECKS || gives_check<Us>(m);
  ext = check && see_at_least<Us>(m, 0) ? (depth < CHECK_EXT_DEPTH ? 2 : 1) : passer_extension<Us>(m, depth, 0);
  full = depth + ext - 2;
  reduced = full;
  if (is_quiet(m)) {
    if (stage >= PICK_COUNTER_2 && stage <= PICK_QUIET) {
      if (!check && count > count_limit && !answers_threat<Us>(m, threat)) {
        st->picker_flags |= PICKER_UNSORTED;
        return false;
      }
      if (depth >= LMR_MIN_DEPTH) {
        int r = floor_log2(unsigned(count));
        if (m == st->counter_moves[0] || m == st->counter_moves[1]) r = max_int(r - 1, 0);
        if (full - r > 3 && !see_at_least<Us>(m, LMR_BAD_SEE_MARGIN))
          r += LMR_BAD_SEE_EXTRA;
        else if (r == 1 && full - 1 > 3)
          r = count > 3 ? 2 : 0;
        reduced = max_int(full - r, LMR_MIN_DEPTH_FLOOR);
      }
    }
    if (!check) {
      const int gain = gain_value(board.squares[move_from(m)], m);
      const int g = stat + GAIN_MARGIN + gain;
      if (g < beta && depth <= GAIN_PRUNE_MAX_DEPTH) {
        best = max_int(best, g);
        return false;
      }
      if (count > LATE_GAIN_MIN_COUNT) {
        const int g2 = f + gain - LATE_GAIN_PER_LOG * floor_log2(unsigned(count));
        if (g2 < beta && depth <= FUTILITY_MAX_DEPTH) {
          best = max_int(best, g2);
          return false;
        }
      }
    }
    if (depth <= SEE_PRUNE_MAX_DEPTH && has_pieces<Us>() && !see_at_least<Us>(m, SEE_PRUNE_MARGIN)) return false;
    return true;
  }
  if (stage == PICK_FUTILITY_CAPTURES && !check && depth <= SEE_PRUNE_MAX_DEPTH &&
      !see_at_least<Us>(m, SEE_PRUNE_MARGIN))
    return false;
  if (stage == PICK_BAD_CAPTURES && depth <= BAD_CAPTURE_PRUNE_DEPTH && !check) return false;
  return true;
}

// The same for a move of a node in check (evasion and exclusion-evasion
// searches); single_ext is the single-reply extension (0 or 2).
template <int Us>
inline bool plan_evasion_move(Move m, int depth, int beta, int stat, int count, int count_limit, int single_ext,
                              int& best, int& ext, int& full, int& reduced) {
  const bool check = gives_check<Us>(m);
  ext = check ? (depth < CHECK_EXT_DEPTH ? 2 : 1) : max_int(passer_extension<Us>(m, depth, 0), single_ext);
  full = depth + ext - 2;
  reduced = full;
  if (!is_quiet(m)) return true;
  if (!check) {
    if (count > count_limit) return false;
    const int g = stat + GAIN_MARGIN + gain_value(board.squares[move_from(m)], m);
    if (g < beta && depth <= GAIN_PRUNE_MAX_DEPTH) {
      best = max_int(best, g);
      return false;
    }
  }
  if (depth >= LMR_MIN_DEPTH && count > 3) reduced = max_int(full - floor_log2(unsigned(count)), LMR_MIN_DEPTH_FLOOR);
  return true;
}

// Futility mode of a null-window node: when even a good move would not
// reach beta, only captures of target_mask and quiet checks are tried, and
// the node starts from the estimate. Returns whether the mode is on.
template <int Us> inline bool enter_futility_mode(int f, int beta, int depth, int stat, int& best) {
  if (f >= beta || depth > FUTILITY_MAX_DEPTH) return false;
  PlyState* const st = cur_state;
  st->picker_stage = PICK_FUTILITY_START;
  best = max_int(best, f);
  st->target_mask = board.bitboards[Us ^ 1];
  const int g = stat + FUTILITY_PAWN_BASE + FUTILITY_PAWN_PER_DEPTH * depth;
  if (g < beta) {
    best = max_int(best, g);
    st->target_mask &= ~board.bitboards[PAWN + (Us ^ 1)];
  }
  return true;
}

inline int futility_value(int stat, int depth) {
  return stat + FUTILITY_BASE + FUTILITY_PER_DEPTH * depth +
         FUTILITY_DEEP_PER_DEPTH * max_int(depth - FUTILITY_DEEP_FROM, 0);
}

// Set-up of the move loop of a null-window node (scout and exclusion
// searches): the picker from stage 0 (or futility mode), the counter moves,
// the take-back move and the move-count limit.
struct ScoutLoop {
  Move move_back;
  int count_limit;
  int futility_value;
  bool futility;
};

template <int Us> inline ScoutLoop start_scout_loop(int beta, int depth, int stat, int& best) {
  cur_state->picker_stage = PICK_ORDINARY;
  cur_state->picker_flags = 0;
  load_counter_moves();
  ScoutLoop l;
  l.move_back = beta > 0 ? move_back_candidate() : 0;
  l.count_limit = depth * depth / MOVE_COUNT_DIVISOR + MOVE_COUNT_BASE;
  l.futility_value = futility_value(stat, depth);
  l.futility = enter_futility_mode<Us>(l.futility_value, beta, depth, stat, best);
  return l;
}

template <int Us> int passer_extension(Move move, int depth, int pv);
