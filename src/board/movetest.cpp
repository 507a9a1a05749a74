#include "board/movetest.h"

#include "board/castling.h"
#include "board/tables.h"

namespace {

template <int Us> struct Geometry {
  static constexpr int UP = Us == WHITE ? 8 : -8;
  static constexpr int START_RANK = Us == WHITE ? 1 : 6;
  static constexpr int LAST_RANK = Us == WHITE ? 7 : 0;
};

inline Bitboard bishops_of(int c) { return board.bitboards[LIGHT_BISHOP + c] | board.bitboards[DARK_BISHOP + c]; }

// Every piece of colour c attacking t through occ (pieces outside occ are gone).
inline Bitboard attackers_of(int c, int t, Bitboard occ) {
  const Bitboard queens = board.bitboards[QUEEN + c];
  return ((pawn_attacks[c ^ 1][t] & board.bitboards[PAWN + c]) | (knight_attacks[t] & board.bitboards[KNIGHT + c]) |
          (bishop_attacks(t, occ) & (bishops_of(c) | queens)) |
          (rook_attacks(t, occ) & (board.bitboards[ROOK + c] | queens)) |
          (king_attacks[t] & board.bitboards[KING + c])) &
         occ;
}

// Takes the cheapest attacker of colour c out of `attackers`; returns its
// square, or -1 when there is none.
inline int take_cheapest(int c, Bitboard& attackers, int& value) {
  static constexpr int KINDS[6] = {PAWN, KNIGHT, -1, ROOK, QUEEN, KING};
  for (int i = 0; i < 6; i++) {
    const Bitboard kind = i == 2 ? bishops_of(c) : board.bitboards[KINDS[i] + c];
    const Bitboard b = attackers & kind;
    if (b) {
      const int s = lsb(b);
      attackers &= ~square_bb(s);
      value = see_value[board.squares[s]];
      return s;
    }
  }
  return -1;
}

// Knights and kings stay in the occupancy: a knight is never on a line
// through the square, and a king's capture ends the exchange anyway.
inline bool leaves_line(int piece) { return piece < KNIGHT || (piece >= LIGHT_BISHOP && piece < KING); }

// After a piece of colour c left square s (on a line through t), a slider of
// c behind it on that line may now reach t: add the first one found.
inline void reveal_xray(int c, int t, int s, Bitboard occ, Bitboard& attackers) {
  const Bitboard line = line_through[t][s];
  const bool diagonal = (bishop_rays[t] & square_bb(s)) != 0;
  const Bitboard kind = board.bitboards[QUEEN + c] | (diagonal ? bishops_of(c) : board.bitboards[ROOK + c]);
  Bitboard cand = kind & line & occ & ~attackers;
  while (cand) {
    const int x = pop_lsb(cand);
    if (!(between[t][x] & occ)) {
      attackers |= square_bb(x);
      return;
    }
  }
}

// The castling rook's check and a check its king or rook uncovers, read from
// the occupancy after castling.
template <int Us> bool castling_checks(Move move, int k, Bitboard occ) {
  const int king_from = move_from(move), king_to = move_to(move);
  const int rook_from = castle_rook_from(Us, move), rook_to = castle_rook_to(Us, move);
  const Bitboard after =
      (occ & ~square_bb(king_from) & ~square_bb(rook_from)) | square_bb(king_to) | square_bb(rook_to);
  const Bitboard queens = board.bitboards[QUEEN + Us];
  const Bitboard rooks = (board.bitboards[ROOK + Us] & ~square_bb(rook_from)) | square_bb(rook_to);
  return (rook_attacks(k, after) & (rooks | queens)) || (bishop_attacks(k, after) & (bishops_of(Us) | queens));
}

}  // namespace

template <int Us> bool is_pseudo_legal(Move move) {
  using G = Geometry<Us>;
  constexpr int Them = Us ^ 1;
  const PlyState* st = cur_state;
  const int from = move_from(move), to = move_to(move);
  const int piece = board.squares[from];
  const int target = board.squares[to];
  const int flag = move_flag(move);
  const Bitboard occ = occupancy();
  const Bitboard to_bb = square_bb(to);

  if (piece == 0 || colour_of(piece) != Us) return false;
  if (flag == move_flag(MOVE_CASTLE)) {
    // The king's target names the right; in Chess960 it may hold the king or its rook.
    if (piece != KING + Us || from != castling_setup.king_from[Us] || rank_of(to) != rank_of(from)) return false;
    const int i = castle_index(Us, to);
    return (file_of(to) == 2 || file_of(to) == 6) && (st->castling_rights & (1 << i)) &&
           castling_path_clear<Us>(i, occ, st->attacked_by[Them]);
  }
  if (target != 0 && (colour_of(target) != Them || target >= KING)) return false;
  if (is_slider(piece) && (!(queen_rays[from] & to_bb) || (between[from][to] & occ))) return false;

  if (flag == move_flag(MOVE_EP)) {
    // The pawn must also attack the target square: a stored move from another
    // position could name any of our pawns.
    return piece == PAWN + Us && st->ep_target != 0 && to == st->ep_target && (pawn_attacks[Us][from] & to_bb);
  }
  if (is_promotion(move) && piece != PAWN + Us) return false;

  if (piece == PAWN + Us) {
    const bool last_rank = rank_of(to) == G::LAST_RANK;
    if (last_rank != is_promotion(move)) return false;
    if (to == from + G::UP) return target == 0;
    if (to == from + 2 * G::UP)
      return rank_of(from) == G::START_RANK && target == 0 && board.squares[from + G::UP] == 0;
    return target != 0 && (pawn_attacks[Us][from] & to_bb);
  }

  if (piece == KING + Us) {
    const Bitboard enemy_attacks = st->attacked_by[Them];
    return (king_attacks[from] & to_bb) && !(enemy_attacks & to_bb);
  }

  if (flag != 0) return false;
  if (piece == KNIGHT + Us) return (knight_attacks[from] & to_bb) != 0;
  return (st->slider_attacks[from] & to_bb) != 0;
}

template <int Us> bool gives_check(Move move) {
  constexpr int Them = Us ^ 1;
  const int from = move_from(move), to = move_to(move);
  const int k = king_square(Them);
  const Bitboard kbb = square_bb(k);
  const Bitboard occ = occupancy();

  if ((cur_state->pin_xray[Us] & square_bb(from)) && !(line_through[k][from] & square_bb(to))) return true;

  const int piece = board.squares[from];
  switch (piece - Us) {
    case PAWN:
      if (pawn_attacks[Us][to] & kbb) return true;
      // A promotion is taken to check along the last rank.
      return rank_of(to) == (Us == WHITE ? 7 : 0) && rank_of(k) == rank_of(to) && !(between[to][k] & occ);
    case KNIGHT: return (knight_attacks[to] & kbb) != 0;
    case LIGHT_BISHOP:
    case DARK_BISHOP: return (bishop_rays[to] & kbb) && !(between[k][to] & occ);
    case ROOK: return (rook_rays[to] & kbb) && !(between[k][to] & occ);
    case QUEEN: return (queen_rays[to] & kbb) && !(between[k][to] & occ);
    case KING:
      // In standard chess castling checks stay unrecognised, as they always were.
      return move_flag(move) == move_flag(MOVE_CASTLE) && castling_setup.chess960 && castling_checks<Us>(move, k, occ);
    default: return false;
  }
}

template <int Us> bool see_exchange(Move move, int margin) {
  constexpr int Them = Us ^ 1;
  const int from = move_from(move), to = move_to(move);
  const int p = see_value[board.squares[from]];
  const int v = see_value[board.squares[to]];

  Bitboard occ = occupancy() & ~square_bb(from);

  // Cheap defenders settle most exchanges without the full walk.
  const Bitboard pawn_defence = pawn_attacks[Us][to] & board.bitboards[PAWN + Them];
  if (pawn_defence && p - v + margin > 90) return false;
  if ((pawn_defence || (knight_attacks[to] & board.bitboards[KNIGHT + Them])) && p - v > 325 - margin) return false;
  if ((bishop_attacks(to, occ) & bishops_of(Them)) && p - v > 325 - margin) return false;

  Bitboard theirs = attackers_of(Them, to, occ);
  Bitboard ours = attackers_of(Us, to, occ) & ~square_bb(from);

  int balance = v;
  int on = p;  // value of the piece now standing on the square
  for (;;) {
    int value;
    int s = take_cheapest(Them, theirs, value);
    if (s < 0) return true;
    balance -= on;
    on = value;
    if (leaves_line(board.squares[s])) {
      occ &= ~square_bb(s);
      reveal_xray(Them, to, s, occ, theirs);
    }
    if (balance < -15000) return false;  // our king was taken: our last capture was illegal
    balance += on;
    if (balance < margin) return false;

    s = take_cheapest(Us, ours, value);
    if (s < 0) return false;
    on = value;
    if (leaves_line(board.squares[s])) {
      occ &= ~square_bb(s);
      reveal_xray(Us, to, s, occ, ours);
    }
    if (balance > 15000) return true;  // their king made the last capture and can be taken
    if (balance - on >= margin) return true;
  }
}

template <int Us> bool answers_threat(Move move, Move threat) {
  if (threat == 0) return false;
  const int from = move_from(move), to = move_to(move);
  const int tf = move_from(threat), tt = move_to(threat);
  if (from == tt) return true;

  const Bitboard occ = occupancy();
  if (see_value[board.squares[tf]] >= see_value[board.squares[tt]]) {
    // The moving piece defends the threatened square from its new square.
    const int piece = board.squares[from];
    const Bitboard to_bb = square_bb(to), tt_bb = square_bb(tt);
    bool defends;
    switch (piece - Us) {
      case PAWN: defends = (pawn_attacks[Us][to] & tt_bb) != 0; break;
      case KNIGHT: defends = (knight_attacks[to] & tt_bb) != 0; break;
      case KING: defends = (king_attacks[tt] & to_bb) != 0; break;
      default: {
        const Bitboard rays = is_bishop(piece) ? bishop_rays[tt] : piece - Us == ROOK ? rook_rays[tt] : queen_rays[tt];
        defends =
            (rays & to_bb) && !(cur_state->slider_attacks[from] & tt_bb) && !(between[tt][to] & occ & ~square_bb(tf));
      }
    }
    if (defends) return true;

    // Moving off a line through the threatened square may uncover a defender.
    const Bitboard line = line_through[tt][from];
    if (line && !(line & to_bb)) {
      const Bitboard queens = board.bitboards[QUEEN + Us];
      Bitboard cand =
          (((board.bitboards[ROOK + Us] | queens) & rook_rays[tt]) | ((bishops_of(Us) | queens) & bishop_rays[tt])) &
          line;
      const Bitboard rest = occ & ~square_bb(from);
      while (cand) {
        const int x = pop_lsb(cand);
        if ((between[tt][x] & square_bb(from)) && !(between[tt][x] & rest)) return true;
      }
    }
  }

  return (between[tt][tf] & square_bb(to)) && see_at_least<Us>(move, 0);
}

template bool is_pseudo_legal<WHITE>(Move);
template bool is_pseudo_legal<BLACK>(Move);
template bool gives_check<WHITE>(Move);
template bool gives_check<BLACK>(Move);
template bool see_exchange<WHITE>(Move, int);
template bool see_exchange<BLACK>(Move, int);
template bool answers_threat<WHITE>(Move, Move);
template bool answers_threat<BLACK>(Move, Move);
