// The full-window node search of the principal variation. A PV node keeps
// all its moves in a local list, never prunes by move count, futility or
// exchange, never cuts off on the main table and learns no move statistics;
// it is the only node that writes the PV hash table.
#include "base/roles.h"
#include "search/control.h"
#include "search/node.h"
#include "search/split.h"

namespace {
// Pairs a move with its own picker stage because the list is drained before the first move is
// searched; by then st->picker_stage tells only where the picker stopped, while the reductions
// need each move's stage.
struct PvMove {
  Move move;
  uint8_t stage;  // picker stage after the move was drawn
};
}  // namespace

// Depth counts half plies: a move costs 2 less its extension, so depth 12 hands the child 10, or
// 12 after a full extension. The bits of flags from 16 up carry the extension that led here.
template <int Us> int pv_search(int alpha, int beta, int depth, uint32_t flags) {
  constexpr int Them = Us ^ 1;
  if (depth <= 1) return qsearch<Us>(alpha, beta, 1, SF_CHILD);
  PlyState* const st = cur_state;
  const int p = ply();
  // Being mated here, p - MATE_VALUE, is the worst score at ply p, and the next test uses the
  // mirrored best case. At ply 5 scores lie between 5 - MATE_VALUE and MATE_VALUE - 5, so a window
  // outside that range is already decided.
  if (p - MATE_VALUE >= beta) return beta;
  if (MATE_VALUE - p <= alpha) return alpha;
  if (p >= MAX_SEARCH_PLY) {
    evaluate();
    return st->static_score;
  }
  if (st->fifty_count >= 100 || is_repetition()) return 0;
  const uint64_t nodes_start = node_count / 1024;
  const int alpha_in = alpha;

  // What the tables know: the hash move and its remembered score and depth.
  Move hash_move = 0;
  st->best_move = 0;
  int hscore = -MATE_VALUE, hdepth = -1;
  if (PvHashEntry* pe = pv_hash_find()) {
    pe->date = hash_date;
    copy_pv_entry_to_hash(pe);
    if (pe->depth >= depth && search_options.pv_hash) {
      if (pe->move) st->best_move = pe->move;
      // A stored value is reused only if both fifty-move counters are at most 50 or are equal: a
      // count of 60 rejects an entry saved at 40, though its move stays in st->best_move.
      if ((st->fifty_count <= 50 && pe->fifty <= 50) || int(st->fifty_count) == pe->fifty) return pe->value;
    }
    if (pe->move) {
      hash_move = pe->move;
      st->best_move = hash_move;
      hscore = pe->value;
      hdepth = pe->depth;
    }
  }
  if (HashEntry* e = hash_find()) {
    e->date = hash_date;
    // hdepth starts at -1, so even an entry of depth 0 can supply a move; hscore then keeps its
    // lowest value, as depth 0 marks a missing lower bound. On equal depth the PV entry wins.
    if (e->move && e->low_depth > hdepth) {
      hash_move = e->move;
      st->best_move = hash_move;
      hdepth = e->low_depth;
      if (hdepth) hscore = e->low;
    }
  }
  evaluate();

  // Internal iterative deepening, unless the table already vouches for a move.
  if (depth >= PV_IID_MIN_DEPTH && !(hash_move && hscore > alpha && hdepth >= depth - PV_IID_TABLE_SLACK)) {
    int d = hash_move ? depth - 4 : depth - 2;
    int v = pv_search<Us>(alpha, beta, d, hash_move);
    bool found = v > alpha;
    for (int i = 0; !found && i < PV_IID_STEPS; i++) {
      // The margin below alpha doubles with each step. The loop stops early once the stored score
      // already meets the lowered bound at nearly this depth.
      const int a = alpha - (PV_IID_FIRST_MARGIN << i);
      if (hash_move && hdepth >= depth - PV_IID_TABLE_SLACK && hscore >= a) break;
      v = scout_search<Us>(a, depth - IID_REDUCTION, hash_move | SF_IID);
      if (v >= a) {
        d = depth - IID_REDUCTION;
        found = true;
      }
    }
    if (found) {
      if (st->best_move) hash_move = Move(st->best_move);
      hdepth = d;
      hscore = v;
    }
  }

  const bool check_node = in_check<Us>();
  int single_ext = 0;
  if (check_node) {
    st->target_mask = ~Bitboard(0);
    alpha = max_int(alpha, p - MATE_VALUE);
    ScoredMove* const end = gen_evasions<Us>(st->move_list);
    if (end == st->move_list) return p - MATE_VALUE;
    if (end - st->move_list == 1) single_ext = 2;
    st->picker_stage = PICK_EVASIONS_START;
  } else {
    st->picker_stage = PICK_ORDINARY;
    st->picker_flags = 0;
    load_counter_moves();
  }

  PvMove moves[MOVE_LIST_SIZE];
  int n = 0;
  // Drain the picker before searching: the exclusion searches use this same ply's picker and move
  // list and would disturb a half-finished draw.
  for (Move m; n < MOVE_LIST_SIZE && (m = next_move<Us>());) moves[n++] = {m, st->picker_stage};
  for (int i = 0; i < n; i++)
    if (hash_move && moves[i].move == hash_move) {
      // Shifting instead of swapping keeps the picker's order for the rest: A B H C becomes H A B
      // C. A stored move that was not generated is not inserted.
      const PvMove h = moves[i];
      for (int j = i; j > 0; j--) moves[j] = moves[j - 1];
      moves[0] = h;
      break;
    }
  SplitPoint* const sp = offer_split_point(1, alpha, beta, depth, 0);

  const int pext = parent_extension(flags);
  int count = 0, excluded_value = 0, excluded_depth = 0;
  for (int i = 0; i < n; i++) {
    const Move m = moves[i].move;
    if (!is_legal<Us>(m)) continue;
    // Counted before the skip below, so a node whose legal moves are all skipped is not taken for
    // stalemate.
    count++;
    if (alpha >= 0 && reverses_own_move(m)) continue;
    int ext = gives_check<Us>(m) ? 2 : max_int(single_ext, passer_extension<Us>(m, depth, 1));
    const bool is_hash = hash_move && m == hash_move;
    if (is_hash && depth >= PV_SINGULAR_MIN_DEPTH) {
      const int sdepth = depth - min_int(depth / 2, SINGULAR_MAX_REDUCTION);
      if (hscore > alpha && hdepth >= sdepth) {
        const SingularResult r =
            singular_test<Us>(m, ext, pext, sdepth, hscore - min_int(depth / 2, PV_SINGULAR_MARGIN1_CAP),
                              hscore - min_int(depth, PV_SINGULAR_MARGIN2_CAP), check_node);
        ext = max_int(ext, r.extension);
        if (r.level) {
          excluded_depth = r.excluded_depth;
          excluded_value = r.excluded_value;
        }
      }
    }
    const int full = depth + ext - 2;
    int reduced = full;
    const int stage = moves[i].stage;
    if (stage >= PICK_COUNTER_2 && stage <= PICK_QUIET && count > 3 && depth >= LMR_MIN_DEPTH) {
      // Moves 4 to 7 give r = 1, 8 to 15 give 2 and 16 to 31 give 3.
      int r = floor_log2(unsigned(count)) - 1;
      if (m == st->counter_moves[0] || m == st->counter_moves[1]) r = max_int(r - 1, 0);
      reduced = max_int(full - r, LMR_MIN_DEPTH_FLOOR);
    }
    if (sp && !is_hash && count > 1) {
      defer_split_move(sp, m, reduced, full, stage, ext);
      continue;
    }
    make_move<Us>(m);
    int v;
    const bool scout_first = reduced > 1 && !is_hash;
    if (scout_first)
      v = -scout_search<Them>(-alpha, reduced, child_flags(ext));
    else
      v = -pv_search<Them>(-beta, -alpha, reduced, uint32_t(ext) << 16);
    if (v > alpha && scout_first) v = -pv_search<Them>(-beta, -alpha, full, uint32_t(ext) << 16);
    unmake_move<Us>(m);
    if (v > alpha) {
      alpha = v;
      if (sp) sp->alpha = alpha;
      st->best_move = m;
      if (v >= beta) {
        hash_store_lower(m, v, depth);
        return v;
      }
    }
  }

  if (count == 0 && !check_node) {
    hash_store_upper(0, DEPTH_ANY);
    hash_store_lower(0, 0, DEPTH_ANY);
    pv_hash_store(0, 0, DEPTH_ANY, 0, 0, 0);
    return 0;
  }
  if (sp && sp->move_count) {
    const SplitOutcome r = work_split_point<Us>(sp);
    if (r.end == SPLIT_CUTOFF) {
      st->best_move = r.move;
      hash_store_lower(r.move, r.value, depth);
      return r.value;
    }
    if (r.move && r.value > alpha) {
      alpha = r.value;
      st->best_move = r.move;
    }
  }
  // No move beat the final alpha, so it is an upper bound. If it also rose above alpha_in it is a
  // lower bound too, hence exact, which is when the PV entry is written.
  hash_store_upper(alpha, depth);
  if (alpha > alpha_in) {
    const Move best = Move(st->best_move);
    hash_store_lower(best, alpha, depth);
    // The exclusion result describes the hash move alone, so it is stored only when that move is
    // the best one.
    const bool singular_best = hash_move && best == hash_move;
    const int nodes = is_main ? int(node_count / 1024 - nodes_start) : 0;
    pv_hash_store(best, alpha, depth, singular_best ? excluded_value : 0, singular_best ? excluded_depth : 0, nodes);
  }
  return alpha;
}

template int pv_search<WHITE>(int, int, int, uint32_t);
template int pv_search<BLACK>(int, int, int, uint32_t);
