// The null-window node search, the null move, the passed-pawn extension and
// the periodic polls.
#include "search/move_search.h"
#include "search/search.h"

#include "base/shared_area.h"
#include "main/splitpoint.h"
#include "platform/atomic.h"
#include "search/node.h"
#include "search/split.h"
#include "search/timeman.h"

// Searches a node against a null window, answering whether its score reaches beta. scout_search
// tries the cheap answers first (static margins, quiescence, table bounds, a null move), then the
// hash move, then the picker's moves. It recurses with the side and window negated, and processes
// share work through split points. The nodes share the cur_state stack, where a child's best_move
// stays readable after the undo, so each push needs its matching undo.
uint64_t nodes_reported = 0;
uint64_t nodes_at_last_poll = 0;

void reset_search_polls() {
  nodes_reported = 0;
  nodes_at_last_poll = 0;
}

void search_polls() {
  // The counters hold node_count at the last poll, so only the difference is added to the shared
  // total. nodes_reported moves forward before the service call because that call may not return,
  // and the same nodes would otherwise be added twice.
  if (node_count - nodes_reported >= NODES_PER_REPORT) {
    atomic_add(&shared_area->total_nodes, node_count - nodes_reported);
    nodes_reported = node_count;
    split_point_service(1);  // may not return: abort or cutoff at a split point
  }
  // A reached node limit forces the poll at once, without waiting for the node interval.
  if (is_main && (node_count - nodes_at_last_poll > NODES_PER_TIME_POLL || node_limit_reached())) {
    nodes_at_last_poll = node_count;
    poll_in_search(1);
  }
}

// Must run before the move is made, since it looks up the from square in the current record's
// passed pawns.
template <int Us> int passer_extension(Move move, int depth, int pv) {
  const int from = move_from(move);
  if (depth >= PASSER_EXT_DEPTH || !(cur_state->passed_pawns & square_bb(from))) return 0;
  if (relative_rank<Us>(from) < PASSER_EXT_MIN_RANK) return 0;
  return pv ? 2 : 1;
}

// The key after a null move in the current position.
static inline uint64_t null_move_key() {
  // null_move stores this same key in the child record, so the early prefetch in scout_search
  // fetches the bucket the child will probe. The en passant key has to come out because the right
  // lapses when the side passes.
  uint64_t key = cur_state->hash_key ^ side_key;
  if (cur_state->ep_target) key ^= ep_keys[cur_state->ep_target & 7];
  return key;
}

// No piece moves, so the board stays untouched and the attack, pawn and material data are copied
// as they stand. Only the side, key, en passant, fifty count and per-node fields differ.
template <int Us> void null_move() {
  PlyState* p = cur_state;
  PlyState* n = p + 1;
  const uint64_t key = null_move_key();
  n->hash_key = key;
  n->pawn_king_key = p->pawn_king_key;
  n->eval_key = 0;
  n->attacked_by[0] = p->attacked_by[0];
  n->attacked_by[1] = p->attacked_by[1];
  n->pawn_attacks_by[0] = p->pawn_attacks_by[0];
  n->pawn_attacks_by[1] = p->pawn_attacks_by[1];
  n->passed_pawns = p->passed_pawns;
  n->pin_xray[0] = p->pin_xray[0];
  n->pin_xray[1] = p->pin_xray[1];
  n->threats = p->threats;
  n->target_mask = p->target_mask;
  n->side_to_move = uint8_t(Us ^ 1);
  n->captured = 0;
  n->castling_rights = p->castling_rights;
  n->fifty_count = 0;
  n->ep_target = 0;
  n->picker_flags = 0;
  n->moved_piece = p->moved_piece;
  n->picker_stage = p->picker_stage;
  // The null-move child is searched without SF_EVALUATE, so it relies on this negated score: 35
  // for one side becomes -35 for the other.
  n->static_score = int16_t(-p->static_score);
  n->last_move = 0;
  // The reply search tells its best move back through this field; a reply
  // that ends in the quiescence search names none.
  n->best_move = 0;
  n->material_index = p->material_index;
  n->pst_score = p->pst_score;
  // Only squares holding a slider get their attack entry copied; entries for other squares in the
  // new record keep old contents and must not be read.
  Bitboard sliders = (board.bitboards[WHITE] | board.bitboards[BLACK]) &
                     ~(board.bitboards[WHITE_PAWN] | board.bitboards[BLACK_PAWN] | board.bitboards[WHITE_KNIGHT] |
                       board.bitboards[BLACK_KNIGHT] | board.bitboards[WHITE_KING] | board.bitboards[BLACK_KING]);
  while (sliders) {
    const int s = pop_lsb(sliders);
    n->slider_attacks[s] = p->slider_attacks[s];
  }
  cur_state = n;
  node_count++;
  key_history[++key_count] = key;
}

void undo_null_move() {
  cur_state--;
  key_count--;
}

// Cutoff with move m: store the bound, learn from a quiet move, return.
// After a split point (sp), its finished quiet entries count as the tries.
template <int Us>
static int scout_cutoff(Move m, int best, int beta, int depth, uint32_t flags, Move hash_move,
                        const SplitPoint* sp = nullptr) {
  PlyState* st = cur_state;
  st->best_move = m;
  // Deep nodes fail hard: with beta 50 and a score of 80, 50 is stored and returned. Shallower
  // nodes keep the 80.
  if (depth >= FAIL_HARD_DEPTH) best = min_int(best, beta);
  hash_store_lower(m, best, depth);
  if (is_quiet(m)) {
    if (!(flags & SF_NO_KILLER)) killer_update(m);
    const int bonus = history_bonus(depth);
    history_success(m, bonus);
    if (sp)
      split_history_tries(sp, m, bonus);
    else if (m != hash_move && st->picker_stage == PICK_QUIET)
      history_tries_from_picker(bonus);
    counter_move_update(m);
  }
  return best;
}

// Returns a value at or above beta when the node fails high, and below it otherwise. The caller
// must already have made the move, and the position is restored on return.
template <int Us> int scout_search(int beta, int depth, uint32_t flags) {
  constexpr int Them = Us ^ 1;
  search_polls();
  if (depth <= 1) return qsearch<Us>(beta - 1, beta, 1, flags);
  PlyState* const st = cur_state;

  if (flags & SF_DRAW_CHECKS) {
    int value;
    if (scout_draw_tests(beta, value)) return value;
  }

  Move hash_move = Move(flags & 0xFFFF);
  if (flags & SF_EVALUATE) evaluate();
  // The draw tests and evaluation are already done for this node, so their flags are removed
  // before the evasion search takes over.
  if (in_check<Us>()) return evasion_search<Us>(beta, depth, flags & ~(SF_DRAW_CHECKS | SF_EVALUATE));

  const int stat = st->static_score;
  int v = stat - STATIC_CUT_PER_DEPTH * depth - STATIC_CUT_DEEP_PER_DEPTH * max_int(depth - STATIC_CUT_DEEP_FROM, 0) -
          STATIC_CUT_BASE;
  if (v >= beta && !pawns_on_seventh<Them>() && !(flags & SF_NEED_MOVE) && depth <= STATIC_CUT_MAX_DEPTH) return v;

  if (stat + RAZOR_MARGIN < beta && depth <= RAZOR_MAX_DEPTH)
    return max_int(stat + RAZOR_MARGIN, qsearch<Us>(beta - 1, beta, 1, SF_PROBE_HASH));

  // The null move's child probes the table at once, with no evaluation to
  // hide the miss: its bucket is fetched now, beside this node's own.
  if (depth >= NULL_MIN_DEPTH && stat + NULL_MARGIN >= beta && !(flags & SF_NO_NULL))
    __builtin_prefetch(hash_bucket(null_move_key()));

  // What the tables know about this node.
  st->best_move = hash_move;
  // These defaults mean nothing is known: the bounds span the whole score range, and a low_depth
  // of -1 loses to a PV entry of depth 0.
  int low = -MATE_VALUE, low_depth = -1, high = MATE_VALUE, high_depth = 0;
  if (HashEntry* e = hash_find()) {
    e->date = hash_date;
    if (e->high_depth) {
      high = e->high;
      high_depth = e->high_depth;
    }
    if (high < beta && high_depth >= depth) return high;
    if (e->move) {
      hash_move = e->move;
      st->best_move = hash_move;
      low_depth = e->low_depth;
      if (low_depth) low = e->low;
    }
    // A sufficient lower bound without a move cannot satisfy SF_NEED_MOVE, so such a node searches
    // on.
    if (e->low >= beta && e->low_depth >= depth) {
      if (e->move) {
        if (is_quiet(e->move)) {
          if (!(flags & SF_NO_KILLER)) killer_update(e->move);
          counter_move_update(e->move);
        }
        return e->low;
      }
      if (!(flags & SF_NEED_MOVE)) return e->low;
    }
  }
  if (depth >= PV_HASH_PROBE_DEPTH) {
    if (PvHashEntry* pe = pv_hash_find()) {
      pe->date = hash_date;
      copy_pv_entry_to_hash(pe);
      if (pe->depth >= depth) {
        if (pe->move) st->best_move = pe->move;
        if (!(flags & SF_NEED_MOVE)) return pe->value;
      }
      if (pe->move && pe->depth > low_depth) {
        hash_move = pe->move;
        st->best_move = hash_move;
        low = pe->value;
        low_depth = pe->depth;
      }
    }
  }

  // Starting at beta - 1 in deep nodes means only a cutoff can raise best. Shallow nodes start
  // from the score of being mated here, so best tracks the highest score found.
  int best = depth < FAIL_HARD_DEPTH ? ply() - MATE_VALUE : beta - 1;
  Move threat_move = 0;

  // Internal iterative deepening finds a move to search first.
  if (depth >= IID_MIN_DEPTH && !(flags & SF_NO_NULL) && !(low >= beta && low_depth >= depth - IID_TABLE_SLACK) &&
      !(high < beta && high_depth >= depth - IID_TABLE_SLACK)) {
    // Searches this same node, with no move made, at reduced depth. SF_NO_NULL in SF_IID keeps it
    // from deepening again, and the move comes back through st->best_move.
    v = scout_search<Us>(beta, depth - IID_REDUCTION, hash_move | SF_IID);
    if (v >= beta) {
      if (st->best_move) hash_move = Move(st->best_move);
      low = beta;
      low_depth = depth - IID_REDUCTION;
    }
  }

  // From NULL_STORE_MAX_DEPTH upward the null move also needs a lower bound at beta from nearly
  // this depth. A side without pieces never passes, as zugzwang would make the result misleading.
  if (depth >= NULL_MIN_DEPTH && stat + NULL_MARGIN >= beta && !(flags & SF_NO_NULL) &&
      (depth >= NULL_PAWN_TEST_DEPTH || !free_pawns_on_seventh<Them>()) &&
      (high >= beta || high_depth < depth - NULL_UPPER_SLACK) &&
      (depth < NULL_STORE_MAX_DEPTH || (low >= beta && low_depth >= depth - NULL_LOWER_SLACK)) &&
      beta > NULL_MIN_BETA && has_pieces<Us>()) {
    null_move<Us>();
    // With beta 50 the child gets beta -49, the window from -50 to -49; a reply score of -50 comes
    // back as 50 and cuts off.
    v = -scout_search<Them>(1 - beta, depth - NULL_REDUCTION, SF_PROBE_HASH);
    undo_null_move();
    if (v >= beta) {
      if (depth < NULL_STORE_MAX_DEPTH) hash_store_lower(0, v, depth);
      return v;
    }
    // The child's record is still intact after the undo, so its best reply can be read as the
    // threat. It is 0 when the reply search named none.
    threat_move = Move((st + 1)->best_move);
  }

  const bool vouched_child = low >= beta && low_depth >= depth - NO_NULL_CHILD_SLACK;
  int count = 0, singular_level = 0;
  // The move may come from the caller's hint or from a table entry, so both tests must pass before
  // it is made on the board.
  if (hash_move && is_pseudo_legal<Us>(hash_move) && is_legal<Us>(hash_move)) {
    count = 1;
    int ext;
    if (gives_check<Us>(hash_move))
      ext = depth < CHECK_EXT_DEPTH ? 2 : 1;
    else
      ext = passer_extension<Us>(hash_move, depth, 0);
    if (depth >= SINGULAR_MIN_DEPTH) {
      const int sdepth = depth - min_int(depth / 2, SINGULAR_MAX_REDUCTION);
      if (low >= beta && low_depth >= sdepth) {
        const SingularResult r =
            singular_test<Us>(hash_move, ext, parent_extension(flags), sdepth, beta - depth / 2, beta - depth, false);
        ext = r.extension;
        singular_level = r.level;
      }
    }
    const int to = move_to(hash_move);
    // Recapturing on the square the opponent just moved to gets at least 2 half plies, which
    // cancels the 2 the move costs: a depth of 10 stays 10.
    if (depth < RECAPTURE_EXT_DEPTH && to == move_to(st->last_move) && board.squares[to]) ext = max_int(ext, 2);
    make_move<Us>(hash_move);
    // The flags carry the extension to the child: for ext 1, child_flags gives 0x710000, the
    // SF_CHILD bits plus 1, which the child's singular test reads back through parent_extension.
    v = -scout_search<Them>(1 - beta, depth + ext - 2, child_flags(ext) | (vouched_child ? SF_NO_NULL : 0));
    unmake_move<Us>(hash_move);
    if (v > best) {
      best = v;
      if (v >= beta) return scout_cutoff<Us>(hash_move, best, beta, depth, flags, hash_move);
    }
  }

  // Move loop.
  const ScoutLoop loop = start_scout_loop<Us>(beta, depth, stat, best);
  // Offered only after the hash move failed to cut off, so helpers are not given work that one
  // move could have made needless. A null result keeps the loop serial.
  SplitPoint* const sp = offer_split_point(0, beta - 1, beta, depth, singular_level);

  Move m;
  while ((m = next_move<Us>())) {
    if (m == hash_move || !is_legal<Us>(m)) continue;
    count++;
    // This move is scored as a draw without a search, yet it still counts as a legal move for the
    // stalemate test below.
    if (m == loop.move_back) {
      best = max_int(best, 0);
      continue;
    }
    int ext, full, reduced;
    if (!plan_scout_move<Us>(m, st->picker_stage, depth, beta, stat, loop.futility_value, count, loop.count_limit,
                             threat_move, best, ext, full, reduced))
      continue;
    // The first legal move is always handled here; later ones that survive planning are queued
    // with their depths and searched after the picker runs dry.
    if (sp && count > 1) {
      defer_split_move(sp, m, reduced, full, st->picker_stage, ext);
      continue;
    }
    v = scout_move<Us>(m, beta, reduced, full, ext);
    if (v > best) {
      best = v;
      if (v >= beta) return scout_cutoff<Us>(m, best, beta, depth, flags, hash_move);
    }
  }

  // Checks went to the evasion search, so no legal move here means stalemate. Both bounds are
  // stored as 0 at DEPTH_ANY, making the score exact whatever depth asks. With futility active, a
  // zero count is not taken as proof.
  if (count == 0 && !loop.futility) {
    hash_store_upper(0, DEPTH_ANY);
    hash_store_lower(0, 0, DEPTH_ANY);
    return 0;
  }
  // An empty record is skipped because work_split_point needs at least one deferred move. A
  // decided result already came from the table and is returned without storing, while a cutoff
  // passes sp so history tries come from finished entries.
  if (sp && sp->move_count) {
    const SplitOutcome r = work_split_point<Us>(sp);
    if (r.end == SPLIT_DECIDED) return r.value;
    if (r.end == SPLIT_CUTOFF) return scout_cutoff<Us>(r.move, r.value, beta, depth, flags, hash_move, sp);
  }
  hash_store_upper(best, depth);
  return best;
}

// The header only declares these templates, so both sides are instantiated here for other files to
// link against.
template int scout_search<WHITE>(int, int, uint32_t);
template int scout_search<BLACK>(int, int, uint32_t);
template void null_move<WHITE>();
template void null_move<BLACK>();
template int passer_extension<WHITE>(Move, int, int);
template int passer_extension<BLACK>(Move, int, int);
