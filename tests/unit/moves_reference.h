// A plain, slow move generator for the tests, written square by square
// without the engine's tables, plus random legal play to reach test
// positions. It works on a copy of the position so it never disturbs the
// engine's state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/position.h"

namespace ref {

struct Pos {
  uint8_t sq[64];
  int side;
  int castling;
  int ep;  // 0 = none
};

inline Pos current() {
  Pos p;
  for (int s = 0; s < 64; s++) p.sq[s] = board.squares[s];
  p.side = cur_state->side_to_move;
  p.castling = cur_state->castling_rights;
  p.ep = cur_state->ep_target;
  return p;
}

inline bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
inline int kind(int code) { return code & ~1; }  // colour-free code (bishops keep 6 / 8)

constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KING_STEPS[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int DIAG[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int ORTH[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Is square s attacked by colour `by`?
inline bool attacked(const Pos& p, int s, int by) {
  const int f = s & 7, r = s >> 3;
  const int pr = by == 0 ? r - 1 : r + 1;  // rank the attacking pawn stands on
  for (int df : {-1, 1})
    if (on_board(f + df, pr) && p.sq[pr * 8 + f + df] == 2 + by) return true;
  for (auto& st : KNIGHT_STEPS)
    if (on_board(f + st[0], r + st[1]) && p.sq[(r + st[1]) * 8 + f + st[0]] == 4 + by) return true;
  for (auto& st : KING_STEPS)
    if (on_board(f + st[0], r + st[1]) && p.sq[(r + st[1]) * 8 + f + st[0]] == 14 + by) return true;
  for (int family = 0; family < 2; family++) {
    for (int d = 0; d < 4; d++) {
      const int df = family ? ORTH[d][0] : DIAG[d][0], dr = family ? ORTH[d][1] : DIAG[d][1];
      for (int ff = f + df, rr = r + dr; on_board(ff, rr); ff += df, rr += dr) {
        const int c = p.sq[rr * 8 + ff];
        if (!c) continue;
        if ((c & 1) == by) {
          const int k = kind(c);
          if (k == 12 || (family == 0 && (k == 6 || k == 8)) || (family == 1 && k == 10)) return true;
        }
        break;
      }
    }
  }
  return false;
}

inline int king_sq(const Pos& p, int colour) {
  for (int s = 0; s < 64; s++)
    if (p.sq[s] == 14 + colour) return s;
  return -1;
}

inline bool in_check(const Pos& p) { return attacked(p, king_sq(p, p.side), p.side ^ 1); }

// Plays a move on the copy (no legality test).
inline void apply(Pos& p, Move m) {
  const int from = move_from(m), to = move_to(m), flag = m & 0xF000;
  const int piece = p.sq[from];
  p.sq[from] = 0;
  p.sq[to] = piece;
  if (flag == MOVE_EP) p.sq[to ^ 8] = 0;
  if (is_promotion(m)) p.sq[to] = uint8_t((m >> 12) | p.side);
  if (flag == MOVE_CASTLE) {
    const int rook_from = to > from ? to + 1 : to - 2, rook_to = to > from ? to - 1 : to + 1;
    p.sq[rook_to] = p.sq[rook_from];
    p.sq[rook_from] = 0;
  }
  p.side ^= 1;
  p.ep = 0;
}

inline void add_pawn_move(std::vector<Move>& out, int from, int to, int side, Move flag = 0) {
  const int last = side == 0 ? 7 : 0;
  if ((to >> 3) == last) {
    for (Move f : {MOVE_PROMO_Q, MOVE_PROMO_R, MOVE_PROMO_N}) out.push_back(make_move_code(from, to, f));
    out.push_back(make_move_code(from, to, is_light_square(to) ? MOVE_PROMO_LB : MOVE_PROMO_DB));
  } else {
    out.push_back(make_move_code(from, to, flag));
  }
}

// Every move of the side to move that obeys the piece rules, never capturing
// a king. King steps avoid squares attacked in the current position (the
// king still standing), and castling is complete; pins and checks are not
// looked at otherwise.
inline std::vector<Move> pseudo_moves(const Pos& p) {
  std::vector<Move> out;
  const int us = p.side, them = us ^ 1;
  auto enemy = [&](int s) { return p.sq[s] && (p.sq[s] & 1) == them && p.sq[s] < 14; };
  for (int s = 0; s < 64; s++) {
    const int c = p.sq[s];
    if (!c || (c & 1) != us) continue;
    const int f = s & 7, r = s >> 3, k = kind(c);
    if (k == 2) {
      const int dir = us == 0 ? 1 : -1, start = us == 0 ? 1 : 6;
      const int r1 = r + dir;
      if (!on_board(f, r1)) continue;
      if (!p.sq[r1 * 8 + f]) {
        add_pawn_move(out, s, r1 * 8 + f, us);
        if (r == start && !p.sq[(r1 + dir) * 8 + f]) out.push_back(make_move_code(s, (r1 + dir) * 8 + f));
      }
      for (int df : {-1, 1}) {
        if (!on_board(f + df, r1)) continue;
        const int t = r1 * 8 + f + df;
        if (enemy(t)) add_pawn_move(out, s, t, us);
        if (p.ep && t == p.ep) out.push_back(make_move_code(s, t, MOVE_EP));
      }
    } else if (k == 4 || k == 14) {
      for (auto& st : k == 4 ? KNIGHT_STEPS : KING_STEPS) {
        if (!on_board(f + st[0], r + st[1])) continue;
        const int t = (r + st[1]) * 8 + f + st[0];
        if (p.sq[t] && !enemy(t)) continue;
        if (k == 14 && attacked(p, t, them)) continue;
        out.push_back(make_move_code(s, t));
      }
    } else {
      for (int family = 0; family < 2; family++) {
        if (family == 0 && k == 10) continue;
        if (family == 1 && (k == 6 || k == 8)) continue;
        for (int d = 0; d < 4; d++) {
          const int df = family ? ORTH[d][0] : DIAG[d][0], dr = family ? ORTH[d][1] : DIAG[d][1];
          for (int ff = f + df, rr = r + dr; on_board(ff, rr); ff += df, rr += dr) {
            const int t = rr * 8 + ff;
            if (p.sq[t] && !enemy(t)) break;
            out.push_back(make_move_code(s, t));
            if (p.sq[t]) break;
          }
        }
      }
    }
  }
  // Castling, with the rook really there.
  const int home = us == 0 ? 4 : 60;
  const int short_bit = us == 0 ? 1 : 2, long_bit = us == 0 ? 4 : 8;
  if (p.sq[home] == 14 + us && !attacked(p, home, them)) {
    if ((p.castling & short_bit) && p.sq[home + 3] == 10 + us && !p.sq[home + 1] && !p.sq[home + 2] &&
        !attacked(p, home + 1, them) && !attacked(p, home + 2, them))
      out.push_back(make_move_code(home, home + 2, MOVE_CASTLE));
    if ((p.castling & long_bit) && p.sq[home - 4] == 10 + us && !p.sq[home - 1] && !p.sq[home - 2] && !p.sq[home - 3] &&
        !attacked(p, home - 1, them) && !attacked(p, home - 2, them))
      out.push_back(make_move_code(home, home - 2, MOVE_CASTLE));
  }
  return out;
}

inline bool leaves_king_safe(const Pos& p, Move m) {
  Pos q = p;
  apply(q, m);
  return !attacked(q, king_sq(q, p.side), p.side ^ 1);
}

inline std::vector<Move> legal_moves(const Pos& p) {
  std::vector<Move> out;
  for (Move m : pseudo_moves(p))
    if (leaves_king_safe(p, m)) out.push_back(m);
  return out;
}

// Does the move (legal or not) leave the enemy king attacked?
inline bool checks(const Pos& p, Move m) {
  Pos q = p;
  apply(q, m);
  return attacked(q, king_sq(q, q.side), p.side);
}

// The promotions the generators leave out: rook and bishop always, knight
// unless the knight attacks the enemy king from the promotion square.
inline bool omitted_promotion(const Pos& p, Move m) {
  const int flag = m & 0xF000;
  if (!is_promotion(m) || flag == MOVE_PROMO_Q) return false;
  if (flag != MOVE_PROMO_N) return true;
  const int k = king_sq(p, p.side ^ 1), t = move_to(m);
  const int df = std::abs((k & 7) - (t & 7)), dr = std::abs((k >> 3) - (t >> 3));
  return !((df == 1 && dr == 2) || (df == 2 && dr == 1));
}

inline std::vector<Move> sorted(std::vector<Move> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Random legal play from a FEN: calls visit() at every position reached
// (the start included) with the engine's position set, then restores
// nothing (the caller sets up its next position). Plies stay well inside
// the ply stack.
template <class Visit> void random_walk(const char* fen, int plies, std::mt19937& rng, Visit visit) {
  if (!set_position(fen)) return;
  for (int i = 0; i <= plies && i < 100; i++) {
    visit();
    const Pos p = current();
    const std::vector<Move> moves = legal_moves(p);
    if (moves.empty()) return;
    const Move m = moves[rng() % moves.size()];
    if (p.side == 0)
      make_move<WHITE>(m);
    else
      make_move<BLACK>(m);
  }
}

}  // namespace ref
