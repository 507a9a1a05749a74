// Leaves and special nodes: the quiescence searches (out of check and in
// check), the null-window search of nodes in check, and the exclusion
// searches of the singular test.
#include "search/move_search.h"
#include "search/node.h"

// The main table's view of a quiescence node: a lower bound >= beta or an
// upper bound <= alpha ends it; otherwise a move that came with a lower
// bound is tried first. The date is left alone here.
struct QuietProbe {
  bool done;
  int value;
  Move move;
};

// A zero depth marks a bound as absent, and no other depth test is made, since an entry of greater
// depth also serves a quiescence node. With alpha 10 and beta 11, a lower bound of 15 returns 15,
// an upper bound of 8 returns 8, and a lower bound of 5 only supplies its move.
static inline QuietProbe quiescence_probe(int alpha, int beta) {
  QuietProbe r{false, 0, 0};
  const HashEntry* e = hash_find();
  if (!e) return r;
  if (e->low_depth) {
    if (e->low >= beta) return {true, e->low, 0};
    r.move = e->move;
  }
  if (e->high_depth && e->high <= alpha) return {true, e->high, 0};
  return r;
}

// Entry tests of the quiescence searches: the ply limit (with
// SF_DRAW_CHECKS), the fifty-move rule and repetitions.
static inline bool quiescence_draw_tests(uint32_t flags, int& value) {
  // Evaluating first matters here, because the caller may not have filled static_score yet. The
  // draw tests further down run whatever the flags say.
  if ((flags & SF_DRAW_CHECKS) && ply() >= MAX_SEARCH_PLY) {
    evaluate();
    return value = cur_state->static_score, true;
  }
  if (cur_state->fifty_count >= 100 || is_repetition()) return value = 0, true;
  return false;
}

// Reads both squares from the board as it stands, so it must be called before make_move.
static inline bool captures_bigger(Move m) {
  return see_value[board.squares[move_to(m)]] > see_value[board.squares[move_from(m)]];
}

// Searches one quiescence move and folds its value into best and alpha.
// Returns true on a cutoff (value >= beta) with the lower bound stored.
template <int Us, bool EvasionChild>
static inline bool qsearch_move(Move m, int depth, int& alpha, int beta, int& best) {
  make_move<Us>(m);
  // A move known to give check sends the child straight to the evasion search instead of letting
  // qsearch discover the check.
  const int v = EvasionChild ? -qsearch_evasion<Us ^ 1>(-beta, -alpha, depth - 1, SF_CHILD)
                             : -qsearch<Us ^ 1>(-beta, -alpha, depth - 1, SF_CHILD);
  unmake_move<Us>(m);
  // best can rise while alpha stays, which keeps the returned bound as tight as possible. With
  // alpha 20, beta 21 and best 5, a value of 12 only lifts best to 12; a value of 25 lifts both,
  // is stored and cuts off.
  if (v <= best) return false;
  best = v;
  if (v <= alpha) return false;
  alpha = v;
  if (v < beta) return false;
  hash_store_lower(m, v, 1);
  return true;
}

// Works in stages that share st->move_list: standing pat, the hash move, captures, checks, then a
// few quiet moves that gain. Each move lowers depth by one, and the later stages are dropped once
// depth is low enough. alpha and best pass by reference through qsearch_move, so every stage
// starts from what the earlier ones found.
template <int Us> int qsearch(int alpha, int beta, int depth, uint32_t flags) {
  constexpr int Them = Us ^ 1;
  PlyState* const st = cur_state;
  int value;
  if (quiescence_draw_tests(flags, value)) return value;
  if (flags & SF_EVALUATE) evaluate();
  // This must come before standing pat, since a side in check cannot decline to move. The
  // evaluation and the draw tests are already done, so only the table probe is requested.
  if (in_check<Us>()) return qsearch_evasion<Us>(alpha, beta, depth, SF_PROBE_HASH);

  const int stat = st->static_score;
  // The side to move may refuse every capture, so the static score plus a bonus is a floor for the
  // node. If it reaches beta, no table access or move generation is needed.
  int best = stat + STAND_PAT_BONUS;
  if (best > alpha) {
    alpha = best;
    if (best >= beta) return best;
  }
  Move hash_move = 0;
  if (flags & SF_PROBE_HASH) {
    const QuietProbe q = quiescence_probe(alpha, beta);
    if (q.done) return q.value;
    hash_move = q.move;
  }
  // The mask is set to all enemy pieces before the ladder runs and is read back from st below, so
  // the order of these two lines matters.
  st->target_mask = board.bitboards[Them];
  best = delta_ladder<Us>(stat, alpha, best);

  bool bigger = false;  // a capture of a more valuable piece was searched
  // The table may hold a move from another position, so it is tested against this board before
  // use.
  if (hash_move && is_pseudo_legal<Us>(hash_move) && is_legal<Us>(hash_move)) {
    const bool on_target = (st->target_mask & square_bb(move_to(hash_move))) != 0;
    // A stored move can come from a deeper search and be an ordinary quiet move. It is tried here
    // only if it hits the target mask, carries a flag of 2 or more, gains enough at sufficient
    // depth, or gives check.
    if (on_target || move_flag(hash_move) >= 2 ||
        (stat + gain_value(board.squares[move_from(hash_move)], hash_move) > alpha && depth >= QS_GAIN_MIN_DEPTH) ||
        gives_check<Us>(hash_move)) {
      if (captures_bigger(hash_move)) bigger = true;
      const bool quiet = !on_target && hash_move < MOVE_EP;
      if (qsearch_move<Us, false>(hash_move, depth, alpha, beta, best)) return best;
      // In a null window such as alpha 20 and beta 21, a quiet hash move that did not cut off ends
      // the node when the checks stage would be skipped anyway.
      if (quiet && (depth < QS_CHECKS_MIN_DEPTH || (depth < 0 && stat + QS_NO_CHECKS_MARGIN < alpha)) &&
          alpha >= beta - 1)
        return alpha;
    }
  }

  ScoredMove* const list = st->move_list;
  uint32_t cursor = 0;
  gen_captures<Us>(list);
  Move m;
  while ((m = pick_best(list, cursor))) {
    // The hash move had its turn above, so it is passed over here and in the later loops.
    if (m == hash_move || !is_legal<Us>(m) || !see_at_least<Us>(m, SEE_PRUNE_MARGIN)) continue;
    if (captures_bigger(m)) bigger = true;
    if (qsearch_move<Us, false>(m, depth, alpha, beta, best)) return best;
  }
  // These two exits leave the checks untried and store no upper bound.
  if (depth < QS_CHECKS_MIN_DEPTH) return best;
  if (depth < 0 && stat + QS_NO_CHECKS_MARGIN < alpha) return best;

  // gen_checks writes over the capture list, so the cursor starts again from the front.
  cursor = 0;
  gen_checks<Us>(list);
  while ((m = pick_best(list, cursor))) {
    if (m == hash_move || !is_legal<Us>(m)) continue;
    if (alpha >= 0 && reverses_own_move(m)) continue;
    if (!see_at_least<Us>(m, SEE_PRUNE_MARGIN)) continue;
    // Every move in this list gives check, hence the evasion child.
    if (qsearch_move<Us, true>(m, depth, alpha, beta, best)) return best;
  }

  // Quiet moves that gain enough by themselves, when nothing is hanging and
  // no discovered check or promotion is prepared against us.
  if (!bigger && stat + QS_POSITIONAL_MARGIN >= alpha && !(st->threats & board.bitboards[Us]) &&
      !(st->pin_xray[Them] & board.bitboards[Them] & ~board.bitboards[PAWN + Them]) && !free_pawns_on_seventh<Them>()) {
    // The gain a quiet move needs to lift the static score past alpha: alpha 50 and stat 30 give
    // 20 plus the bonus. It is set before the generator runs.
    st->gain_margin = alpha - stat + QS_GAIN_MARGIN_BONUS;
    cursor = 0;
    gen_gain_moves<Us>(list);
    int searched = 0;
    // The limit counts moves really searched, not those the filters reject, and it is tested
    // before another move is picked.
    while (searched < QS_POSITIONAL_MOVES && (m = pick_best(list, cursor))) {
      if (m == hash_move || !is_legal<Us>(m)) continue;
      if (alpha >= 0 && reverses_own_move(m)) continue;
      if (!see_at_least<Us>(m, SEE_PRUNE_MARGIN)) continue;
      searched++;
      if (qsearch_move<Us, false>(m, depth, alpha, beta, best)) {
        // Only this stage updates the killers; cutoffs by captures or checks return without doing
        // so.
        killer_update(m);
        return best;
      }
    }
  }

  // The test is repeated because alpha may have risen since the checks stage passed it.
  if (!(depth < 0 && stat + QS_NO_CHECKS_MARGIN < alpha)) hash_store_upper(best, 1);
  return best;
}

// Every reply is considered unless the static score is so low that only captures look useful.
// Nothing is stored in the tables here, not even on a cutoff; a parent that cuts off stores its
// own bound.
template <int Us> int qsearch_evasion(int alpha, int beta, int depth, uint32_t flags) {
  constexpr int Them = Us ^ 1;
  PlyState* const st = cur_state;
  int value;
  if (quiescence_draw_tests(flags, value)) return value;
  Move hash_move = 0;
  if (flags & SF_PROBE_HASH) {
    const QuietProbe q = quiescence_probe(alpha, beta);
    if (q.done) return q.value;
    hash_move = q.move;
  }
  if (flags & SF_EVALUATE) evaluate();

  const int stat = st->static_score;
  st->target_mask = ~Bitboard(0);
  // The score of being mated at this ply, which stands if there is no evasion and the static floor
  // below is not used.
  int best = ply() - MATE_VALUE;
  // A static score well below or near alpha replaces the mate score with an estimate and restricts
  // the targets to enemy pieces. The empty-list return below then yields that estimate instead of
  // a mate.
  if (stat - QS_EVASION_MARGIN <= alpha) {
    best = stat - QS_EVASION_MARGIN;
    st->target_mask = board.bitboards[Them];
    best = delta_ladder<Us>(stat, alpha, best);
  }
  alpha = max_int(alpha, best);

  ScoredMove* const list = st->move_list;
  ScoredMove* const end = gen_evasions<Us>(list);
  if (end == list) return best;
  // A forced reply costs no depth: the child gets depth - 1 + 1. With one move there is also
  // nothing to order.
  const int single = end - list == 1 ? 1 : 0;
  if (!single) {
    score_quiet_moves(list);
    // The score sits in the upper 16 bits and the move in the lower 16, so 0x7FFF gives the hash
    // move the largest signed score and it is picked first.
    for (ScoredMove* p = list; p < end; p++)
      if (hash_move && scored_move(*p) == hash_move &&
          ((st->target_mask & square_bb(move_to(hash_move))) || move_flag(hash_move) >= 2))
        *p = ScoredMove(0x7FFF0000 | hash_move);
  }

  uint32_t cursor = 0;
  int count = 0;
  Move m;
  while ((m = pick_best(list, cursor))) {
    if (!is_legal<Us>(m)) continue;
    count++;
    if (alpha >= 0 && reverses_own_move(m)) {
      // The move is valued as a draw without being searched. alpha is at least 0 here, so the 0
      // can lift best but not alpha.
      best = max_int(best, 0);
      continue;
    }
    if (is_quiet(m)) {
      if (count > QS_QUIET_EVASIONS && !gives_check<Us>(m)) continue;
      // An optimistic guess at what a quiet evasion can reach. A skipped move still folds its
      // guess into best: with alpha -100 and a guess of -140, best becomes at least -140, so the
      // returned bound accounts for it.
      const int g = stat + GAIN_MARGIN + gain_value(board.squares[move_from(m)], m);
      if (g <= alpha) {
        best = max_int(best, g);
        continue;
      }
    }
    make_move<Us>(m);
    const int v = -qsearch<Them>(-beta, -alpha, depth - 1 + single, SF_CHILD);
    unmake_move<Us>(m);
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        if (v >= beta) return v;
      }
    }
  }
  return best;
}

// Searches the window beta - 1 to beta in the order tables, static floor, hash move, generated
// evasions. A result of beta or more is a lower bound and a smaller one an upper bound.
template <int Us> int evasion_search(int beta, int depth, uint32_t flags) {
  constexpr int Them = Us ^ 1;
  if (depth <= 1) return qsearch_evasion<Us>(beta - 1, beta, 1, flags);
  PlyState* const st = cur_state;
  if (flags & SF_DRAW_CHECKS) {
    int value;
    if (scout_draw_tests(beta, value)) return value;
  }

  // The low 16 bits of flags carry a move suggested by the caller; a table move found below
  // replaces it.
  Move hash_move = Move(flags & 0xFFFF);
  st->best_move = hash_move;
  bool usable = false;  // a lower bound worth trusting: not far shallower than depth
  int low = -MATE_VALUE, low_depth = 0;
  if (HashEntry* e = hash_find()) {
    e->date = hash_date;
    if (e->high < beta && e->high_depth >= depth) return e->high;
    // The move is copied before the lower-bound return below, so st->best_move is set even when
    // the node ends there.
    if (e->move) {
      hash_move = e->move;
      st->best_move = hash_move;
      low_depth = e->low_depth;
      if (low_depth) low = e->low;
    }
    if (e->low >= beta && e->low_depth >= depth) return e->low;
    usable = low_depth && low_depth >= depth - EVASION_LOWER_SLACK && low > -MATE_VALUE;
  }
  if (depth >= PV_HASH_PROBE_DEPTH) {
    if (PvHashEntry* pe = pv_hash_find()) {
      pe->date = hash_date;
      copy_pv_entry_to_hash(pe);
      // A PV entry deep enough ends the node on either side of beta, without the comparison that
      // the one-sided bounds above need.
      if (pe->depth >= depth) {
        if (pe->move) st->best_move = pe->move;
        return pe->value;
      }
      if (pe->move && pe->depth > low_depth) {
        hash_move = pe->move;
        st->best_move = hash_move;
        low = pe->value;
        low_depth = pe->depth;
        usable = low_depth >= depth - EVASION_LOWER_SLACK && low > -MATE_VALUE;
      }
    }
  }

  int best = ply() - MATE_VALUE;
  // The stored bound seeds best but is held below beta, so a fail-high has to come from a searched
  // move. With beta 50, a bound of 70 becomes 49 and one of 30 stays 30.
  if (usable && low_depth >= depth && low > -NEAR_MATE) best = min_int(max_int(low, ply() - MATE_VALUE), beta - 1);
  if (flags & SF_EVALUATE) evaluate();
  const int stat = st->static_score;
  st->target_mask = ~Bitboard(0);
  if (depth <= EVASION_LADDER_MAX_DEPTH && stat - QS_EVASION_MARGIN < beta) {
    best = stat - QS_EVASION_MARGIN;
    st->target_mask = board.bitboards[Them];
    best = delta_ladder<Us>(stat, beta - 1, best);
  }

  ScoredMove* const list = st->move_list;
  ScoredMove* const end = gen_evasions<Us>(list);
  if (end == list) return best;
  const int single_ext = end - list == 1 ? 2 : 0;

  int count = 0, v;
  if (hash_move && is_pseudo_legal<Us>(hash_move) && is_legal<Us>(hash_move)) {
    count = 1;
    int ext = gives_check<Us>(hash_move) ? (depth < CHECK_EXT_DEPTH ? 2 : 1)
                                         : max_int(passer_extension<Us>(hash_move, depth, 0), single_ext);
    if (depth >= SINGULAR_MIN_DEPTH) {
      // The singular test asks for two margins below beta: at depth 12 and beta 100 the bounds are
      // 94 and 88, searched at the reduced sdepth.
      const int sdepth = depth - min_int(depth / 2, SINGULAR_MAX_REDUCTION);
      if (usable && low >= beta && low_depth >= sdepth)
        ext = singular_test<Us>(hash_move, ext, parent_extension(flags), sdepth, beta - depth / 2, beta - depth, true)
                  .extension;
    }
    const bool vouched_child = low_depth && low >= beta && low_depth >= depth - NO_NULL_CHILD_SLACK;
    make_move<Us>(hash_move);
    // The attack map tested next belongs to the child's record, so the child is evaluated right
    // after the move is made.
    evaluate();
    // A stored move need not answer the check: the mover must not stand in check.
    if (cur_state->attacked_by[Them] & board.bitboards[KING + Us]) {
      // Clearing the move and the count leaves the loop below as if no hash move had been tried.
      unmake_move<Us>(hash_move);
      hash_move = 0;
      count = 0;
    } else {
      // The child sees the same window negated: beta 50 becomes 1 - 50 = -49, and a child score of
      // -50 or less comes back as 50 or more.
      v = -scout_search<Them>(1 - beta, depth + ext - 2,
                              (uint32_t(ext | 0x30) << 16) | (vouched_child ? SF_NO_NULL : 0));
      unmake_move<Us>(hash_move);
      if (v > best) {
        best = v;
        if (v >= beta) {
          st->best_move = hash_move;
          hash_store_lower(hash_move, v, depth);
          return v;
        }
      }
    }
  }

  // The singular test may have rebuilt the list; order what it holds now.
  score_quiet_moves(list);
  // Looked up only for a positive beta, so the draw score of 0 credited in the loop stays below
  // beta and cannot cause a cutoff.
  const Move move_back = beta > 0 ? move_back_candidate() : 0;
  const int count_limit = depth * depth / MOVE_COUNT_DIVISOR + MOVE_COUNT_BASE;
  uint32_t cursor = 0;
  Move m;
  while ((m = pick_best(list, cursor))) {
    if ((hash_move && m == hash_move) || !is_legal<Us>(m)) continue;
    count++;
    if (m == move_back) {
      best = max_int(best, 0);
      continue;
    }
    int ext, full, reduced;
    if (!plan_evasion_move<Us>(m, depth, beta, stat, count, count_limit, single_ext, best, ext, full, reduced))
      continue;
    v = scout_move<Us>(m, beta, reduced, full, ext);
    if (v > best) {
      best = v;
      if (v >= beta) {
        st->best_move = m;
        hash_store_lower(m, v, depth);
        return v;
      }
    }
  }
  hash_store_upper(best, depth);
  return best;
}

// Asks whether any move other than the excluded one reaches beta. It runs on the caller's own ply,
// so it needs static_score filled in and overwrites the picker state and move list. best starts at
// beta - 1: a bound of 92 that no other move meets normally returns 91.
template <int Us> int exclusion_search(int beta, int depth, Move excluded) {
  search_polls();
  PlyState* const st = cur_state;
  const int stat = st->static_score;
  int best = beta - 1;
  const ScoutLoop loop = start_scout_loop<Us>(beta, depth, stat, best);

  int count = 0;
  Move m;
  while ((m = next_move<Us>())) {
    // The excluded move is not counted, so the reductions and count limit work as if it did not
    // exist.
    if (m == excluded || !is_legal<Us>(m)) continue;
    count++;
    if (m == loop.move_back) {
      best = max_int(best, 0);
      continue;
    }
    int ext, full, reduced;
    if (!plan_scout_move<Us>(m, st->picker_stage, depth, beta, stat, loop.futility_value, count, loop.count_limit, 0,
                             best, ext, full, reduced))
      continue;
    const int v = scout_move<Us>(m, beta, reduced, full, ext);
    // The result is valid only without the excluded move, so it is not stored as a bound for the
    // position.
    if (v >= beta) return v;
    if (v > best) best = v;
  }
  return best;
}

template <int Us> int exclusion_evasion_search(int beta, int depth, Move excluded) {
  PlyState* const st = cur_state;
  const int stat = st->static_score;
  int best = beta - 1;
  st->target_mask = ~Bitboard(0);
  ScoredMove* const list = st->move_list;
  // This rebuilds st->move_list in place, so a caller that is using the list must order it again
  // afterwards.
  gen_evasions<Us>(list);
  score_quiet_moves(list);
  const Move move_back = beta > 0 ? move_back_candidate() : 0;
  const int count_limit = depth * depth / MOVE_COUNT_DIVISOR + MOVE_COUNT_BASE;
  uint32_t cursor = 0;
  int count = 0;
  Move m;
  while ((m = pick_best(list, cursor))) {
    if (m == excluded || !is_legal<Us>(m)) continue;
    count++;
    if (m == move_back) {
      best = max_int(best, 0);
      continue;
    }
    int ext, full, reduced;
    if (!plan_evasion_move<Us>(m, depth, beta, stat, count, count_limit, 0, best, ext, full, reduced)) continue;
    const int v = scout_move<Us>(m, beta, reduced, full, ext);
    if (v >= beta) return v;
    if (v > best) best = v;
  }
  return best;
}

// The templates are defined in a source file, so both colours are instantiated here for callers
// elsewhere to link against.
template int qsearch<WHITE>(int, int, int, uint32_t);
template int qsearch<BLACK>(int, int, int, uint32_t);
template int qsearch_evasion<WHITE>(int, int, int, uint32_t);
template int qsearch_evasion<BLACK>(int, int, int, uint32_t);
template int evasion_search<WHITE>(int, int, uint32_t);
template int evasion_search<BLACK>(int, int, uint32_t);
template int exclusion_search<WHITE>(int, int, Move);
template int exclusion_search<BLACK>(int, int, Move);
template int exclusion_evasion_search<WHITE>(int, int, Move);
template int exclusion_evasion_search<BLACK>(int, int, Move);
