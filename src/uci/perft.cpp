#include "uci/perft.h"

#include <cstdio>

#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "uci/position.h"

namespace {

// Every pseudo-legal move of the node: evasions in check, else captures and
// quiet moves. Fills the attack sets the generators read first.
template <int Us> ScoredMove* generate_all(ScoredMove* list) {
  fill_move_sets<Us>();
  PlyState* st = cur_state;
  if (st->attacked_by[Us ^ 1] & board.bitboards[KING + Us]) {
    st->target_mask = ~Bitboard(0);
    return gen_evasions<Us>(list);
  }
  st->target_mask = board.bitboards[Us ^ 1];
  return gen_quiet_moves_unscored<Us>(gen_captures<Us>(list));
}

inline Move with_flag(Move queen_promotion, Move flag) { return Move((queen_promotion & 0x0FFF) | flag); }

// The generated move followed, for a queen promotion, by the promotions the
// generators leave out: rook, bishop (by square colour), and knight unless
// the list already has it. Returns how many moves `out` holds.
inline int with_omitted_promotions(Move m, const ScoredMove* list, const ScoredMove* end, Move* out) {
  out[0] = m;
  if (move_flag(m) != move_flag(MOVE_PROMO_Q)) return 1;
  const Move queen = m;
  int n = 1;
  out[n++] = with_flag(queen, MOVE_PROMO_R);
  out[n++] = with_flag(queen, is_light_square(move_to(queen)) ? MOVE_PROMO_LB : MOVE_PROMO_DB);
  const Move knight = with_flag(queen, MOVE_PROMO_N);
  bool listed = false;
  for (const ScoredMove* p = list; p < end; p++)
    if (scored_move(*p) == knight) listed = true;
  if (!listed) out[n++] = knight;
  return n;
}

template <int Us> uint64_t perft_node(int depth) {
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = generate_all<Us>(list);
  uint64_t nodes = 0;
  Move moves[4];
  if (depth == 1) {
    // The last ply only counts its legal moves. Without a pinned piece of
    // ours, an en passant capture or a pawn about to promote, every generated
    // move counts once.
    constexpr Bitboard SEVENTH = Us == WHITE ? 0x00FF000000000000ULL : 0x000000000000FF00ULL;
    if (!(cur_state->pin_xray[Us ^ 1] & board.bitboards[Us]) && !cur_state->ep_target &&
        !(board.bitboards[PAWN + Us] & SEVENTH))
      return uint64_t(end - list);
    for (ScoredMove* p = list; p < end; p++) {
      const Move m = scored_move(*p);
      if (!is_legal<Us>(m)) continue;
      nodes += move_flag(m) == move_flag(MOVE_PROMO_Q) ? uint64_t(with_omitted_promotions(m, list, end, moves)) : 1;
    }
    return nodes;
  }
  for (ScoredMove* p = list; p < end; p++) {
    const Move m = scored_move(*p);
    if (!is_legal<Us>(m)) continue;
    const int n = with_omitted_promotions(m, list, end, moves);
    for (int i = 0; i < n; i++) {
      make_move<Us, false>(moves[i]);
      nodes += perft_node<Us ^ 1>(depth - 1);
      unmake_move<Us>(moves[i]);
    }
  }
  return nodes;
}

template <int Us> uint64_t perft_root(int depth, bool print) {
  if (depth <= 0) return 1;
  // Each ply takes one record of the ply stack.
  if (depth > MAX_PLY - 1 - ply()) depth = MAX_PLY - 1 - ply();
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = generate_all<Us>(list);
  uint64_t total = 0;
  char text[8];
  for (ScoredMove* p = list; p < end; p++) {
    const Move m = scored_move(*p);
    if (!is_legal<Us>(m)) continue;
    Move moves[4];
    const int n = with_omitted_promotions(m, list, end, moves);
    for (int i = 0; i < n; i++) {
      uint64_t count = 1;
      if (depth > 1) {
        make_move<Us, false>(moves[i]);
        count = perft_node<Us ^ 1>(depth - 1);
        unmake_move<Us>(moves[i]);
      }
      total += count;
      if (print) {
        move_to_text(moves[i], text);
        printf("%s: %llu\n", text, (unsigned long long)count);
      }
    }
  }
  return total;
}

}  // namespace

uint64_t perft(int depth) {
  return cur_state->side_to_move ? perft_root<BLACK>(depth, false) : perft_root<WHITE>(depth, false);
}

void run_perft(int depth) {
  const uint64_t total = cur_state->side_to_move ? perft_root<BLACK>(depth, true) : perft_root<WHITE>(depth, true);
  printf("Nodes searched: %llu\n", (unsigned long long)total);
  fflush(stdout);
}
