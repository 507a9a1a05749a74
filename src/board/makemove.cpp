/*
 * Plays moves on the global board and takes them back. make_move edits squares and bitboards,
 * derives keys, material and score from the parent record by differences, then hands over to
 * finish_move, which fills the slider sets and only then advances cur_state; castling joins at the
 * same point. Unmaking reverses just the board and steps cur_state back, because making a move
 * does not write to the parent record. Moves must therefore be unmade in reverse order, each with
 * the move that was made.
 */
#include "board/makemove.h"

#include <cassert>

#include "board/board.h"
#include "board/castling.h"
#include "board/incremental.h"
#include "board/position.h"
#include "board/tables.h"

namespace {

// Relies on the order of piece codes, bishops below rooks below queens; a code that is no slider
// would still get a set.
inline Bitboard slider_set(int code, int s, Bitboard occ) {
  if (code <= BLACK_DARK_BISHOP) return bishop_attacks(s, occ);
  if (code <= BLACK_ROOK) return rook_attacks(s, occ);
  return queen_attacks(s, occ);
}

// Promotion of our pawn now standing on `to`: board, material, keys and
// the out-of-table flag. Counts are taken before the new piece is added.
template <int Us>
inline void promote(int to, int flag, uint64_t& key, uint64_t& pawn_king, uint32_t& material, PackedScore& score) {
  constexpr int Pawn = WHITE_PAWN + Us;
  const int code = flag | Us;
  const int have = __builtin_popcountll(board.bitboards[code]);
  // The shift drops the colour bit. Bishops count per square colour, so one already there is the
  // limit; for the rest, two present means the new piece is the third.
  const int limit = (code >> 1) == (WHITE_LIGHT_BISHOP >> 1) || (code >> 1) == (WHITE_DARK_BISHOP >> 1) ? 1 : 2;
  if (have >= limit) material |= UNUSUAL_MATERIAL;
  // The difference may be negative, as 1296 - 11664 for a white knight; unsigned wrap-around still
  // yields the right index.
  material += material_weight[code] - material_weight[Pawn];
  board.squares[to] = uint8_t(code);
  // The caller has already placed the pawn on `to`, also in the key and score, so its traces there
  // are removed; the colour set needs no change.
  board.bitboards[Pawn] ^= square_bb(to);
  board.bitboards[code] |= square_bb(to);
  score += pst[code][to] - pst[Pawn][to];
  key ^= piece_keys[code][to] ^ piece_keys[Pawn][to];
  pawn_king ^= piece_keys[Pawn][to];
}

// The rest of every move: the keys, the record's fields and the slider
// attack sets, new ones for pieces that arrived, the parent's set for every
// slider whose rays missed the changed squares.
template <int Us, bool Prefetch>
__attribute__((always_inline)) inline void finish_move(PlyState* P, PlyState* N, Move move, uint64_t key,
                                                       uint64_t pawn_king, bool pawn_king_moved, uint32_t material,
                                                       PackedScore score, Bitboard changed, Bitboard arrived, int to,
                                                       int rook_to) {
  // An en passant chance lasts one move, so the parent's file key comes out here; make_move has
  // already added any new one. The prefetch needs the finished key.
  if (P->ep_target) key ^= ep_keys[P->ep_target & 7];
  key ^= side_key;
  if (Prefetch)
    __builtin_prefetch(prefetch_targets.hash_table +
                       size_t((key >> 32) & prefetch_targets.hash_mask) * PREFETCH_HASH_ENTRY_BYTES);
  if (Prefetch && pawn_king_moved) {
    const size_t slot = size_t(pawn_king & prefetch_targets.pawn_mask);
    __builtin_prefetch(prefetch_targets.pawn_cache + slot * PREFETCH_PAWN_ENTRY_BYTES, 0, 0);
  }

  N->side_to_move = uint8_t(Us ^ 1);
  N->hash_key = key;
  N->pawn_king_key = pawn_king;
  N->material_index = material;
  N->pst_score = score;

  const Bitboard occ = occupancy();
  const int mover = board.squares[to];
  if (is_slider(mover)) N->slider_attacks[to] = slider_set(mover, to, occ);
  if (rook_to >= 0) N->slider_attacks[rook_to] = rook_attacks(rook_to, occ);

  const Bitboard* bb = board.bitboards;
  // An attack set includes the first blocker of each ray, so a changed square outside the old set
  // lies behind a blocker and cannot alter it: the parent's set is copied. Arrived pieces were
  // handled above, as the parent may hold no set of theirs for that square.
  for (Bitboard b =
           (bb[WHITE_LIGHT_BISHOP] | bb[BLACK_LIGHT_BISHOP] | bb[WHITE_DARK_BISHOP] | bb[BLACK_DARK_BISHOP]) & ~arrived;
       b;) {
    const int s = pop_lsb(b);
    N->slider_attacks[s] = (P->slider_attacks[s] & changed) ? bishop_attacks(s, occ) : P->slider_attacks[s];
  }
  for (Bitboard b = (bb[WHITE_ROOK] | bb[BLACK_ROOK]) & ~arrived; b;) {
    const int s = pop_lsb(b);
    N->slider_attacks[s] = (P->slider_attacks[s] & changed) ? rook_attacks(s, occ) : P->slider_attacks[s];
  }
  for (Bitboard b = (bb[WHITE_QUEEN] | bb[BLACK_QUEEN]) & ~arrived; b;) {
    const int s = pop_lsb(b);
    const Bitboard old = P->slider_attacks[s];
    // Often only half of a queen's rays are disturbed: for a queen on d1, e2-e3 touches a diagonal
    // but no rook ray, so the straight half is kept and the diagonals are looked up again.
    if (!(old & changed)) {
      N->slider_attacks[s] = old;
    } else if (!(changed & bishop_rays[s])) {
      N->slider_attacks[s] = (old & bishop_rays[s]) | rook_attacks(s, occ);
    } else if (!(changed & rook_rays[s])) {
      N->slider_attacks[s] = (old & rook_rays[s]) | bishop_attacks(s, occ);
    } else {
      N->slider_attacks[s] = queen_attacks(s, occ);
    }
  }

  cur_state = N;
  // Counting up first makes key_history[key_count] the key of the position now on the board;
  // unmaking lowers key_count but not node_count.
  ++key_count;
  ++node_count;
  key_history[key_count] = key;
  N->last_move = move;
  N->picker_flags = 0;
  assert(position_is_consistent());
}

// King and rook of a castling leave their squares and land on the others.
// Either may already stand where it lands, and each may land where the other
// stood, so the squares are emptied before the pieces are placed and the
// bitboards change by XOR (no change for a piece that stays).
template <int Us> inline void place_castling_pieces(int king_leaves, int rook_leaves, int king_lands, int rook_lands) {
  constexpr int King = WHITE_KING + Us, Rook = WHITE_ROOK + Us;
  const Bitboard king_squares = square_bb(king_leaves) ^ square_bb(king_lands);
  const Bitboard rook_squares = square_bb(rook_leaves) ^ square_bb(rook_lands);
  board.squares[king_leaves] = 0;
  board.squares[rook_leaves] = 0;
  board.squares[king_lands] = uint8_t(King);
  board.squares[rook_lands] = uint8_t(Rook);
  board.bitboards[King] ^= king_squares;
  board.bitboards[Rook] ^= rook_squares;
  // If the two swap squares, as king f1 and rook g1 castling short, both masks hold f1 and g1 and
  // cancel, so the side's set stays unchanged.
  board.bitboards[Us] ^= king_squares ^ rook_squares;
}

// Castling moves the king and the rook of the right named by the king's target.
template <int Us, bool Prefetch> void make_castle(Move move) {
  constexpr int King = WHITE_KING + Us, Rook = WHITE_ROOK + Us;
  PlyState* const P = cur_state;
  PlyState* const N = P + 1;
  const int king_from = move_from(move), king_to = move_to(move);
  const int i = castle_index(Us, king_to);
  const int rook_from = castling_setup.rook_from[i], rook_to = castling.rook_to[i];

  N->ep_target = 0;
  N->moved_piece = uint8_t(King);
  N->captured = 0;
  N->fifty_count = 0;
  const uint8_t rights = P->castling_rights & castle_mask[king_from] & castle_mask[king_to];
  N->castling_rights = rights;

  place_castling_pieces<Us>(king_from, rook_from, king_to, rook_to);

  const uint64_t rights_keys = castle_keys[P->castling_rights] ^ castle_keys[rights];
  const uint64_t king_keys = piece_keys[King][king_from] ^ piece_keys[King][king_to];
  // For a piece that stays put the same key enters twice and cancels, so Chess960 needs no special
  // case.
  const uint64_t key = P->hash_key ^ rights_keys ^ king_keys ^ piece_keys[Rook][rook_from] ^ piece_keys[Rook][rook_to];
  const PackedScore score =
      P->pst_score + pst[King][king_to] - pst[King][king_from] + pst[Rook][rook_to] - pst[Rook][rook_from];
  const Bitboard changed = square_bb(king_from) | square_bb(king_to) | square_bb(rook_from) | square_bb(rook_to);
  finish_move<Us, Prefetch>(P, N, move, key, P->pawn_king_key ^ rights_keys ^ king_keys, true, P->material_index, score,
                            changed, square_bb(king_to) | square_bb(rook_to), king_to, rook_to);
}

template <int Us> void unmake_castle(Move move) {
  const int king_from = move_from(move), king_to = move_to(move);
  const int i = castle_index(Us, king_to);
  const int rook_from = castling_setup.rook_from[i], rook_to = castling.rook_to[i];
  place_castling_pieces<Us>(king_to, rook_to, king_from, rook_from);
  --key_count;
  --cur_state;
  assert(position_is_consistent());
}

}  // namespace

template <int Us, bool Prefetch> void make_move(Move move) {
  constexpr int Them = Us ^ 1;
  constexpr int Pawn = WHITE_PAWN + Us, TheirPawn = WHITE_PAWN + Them, King = WHITE_KING + Us;

  PlyState* const P = cur_state;
  PlyState* const N = P + 1;
  const int from = move_from(move), to = move_to(move), flag = move_flag(move);
  if (flag == move_flag(MOVE_CASTLE)) {
    make_castle<Us, Prefetch>(move);
    return;
  }
  const int piece = board.squares[from];
  const int captured = board.squares[to];
  const Bitboard from_to = square_bb(from) | square_bb(to);

  N->ep_target = 0;
  N->moved_piece = uint8_t(piece);
  // Masking by both squares covers a rook that moves and one that is taken: under standard rules
  // a1xa8 drops White's long right through a1 and Black's through a8.
  const uint8_t rights = P->castling_rights & castle_mask[from] & castle_mask[to];
  N->castling_rights = rights;

  board.squares[from] = 0;
  board.squares[to] = uint8_t(piece);
  board.bitboards[piece] ^= from_to;
  board.bitboards[Us] ^= from_to;

  const uint64_t rights_keys = castle_keys[P->castling_rights] ^ castle_keys[rights];
  uint64_t key = P->hash_key ^ rights_keys ^ piece_keys[piece][from] ^ piece_keys[piece][to];
  // The pawn-king key also carries the castling rights. pawn_king_moved below only decides on a
  // prefetch.
  uint64_t pawn_king = P->pawn_king_key ^ rights_keys;
  uint32_t material = P->material_index;
  PackedScore score = P->pst_score + pst[piece][to] - pst[piece][from];
  bool pawn_king_moved = false;

  Bitboard changed;
  const Bitboard arrived = square_bb(to);

  if (captured == 0) {
    N->captured = 0;
    N->fifty_count = uint8_t(P->fifty_count + 1);
    changed = from_to;
    if (piece == Pawn) {
      N->fifty_count = 0;
      pawn_king ^= piece_keys[Pawn][from] ^ piece_keys[Pawn][to];
      pawn_king_moved = true;
      if (flag == move_flag(MOVE_EP)) {
        // Flipping bit 3 finds the passing pawn one rank back: 44 (e6) gives 36 (e5), 20 (e3)
        // gives 28 (e4).
        const int victim = to ^ 8;
        board.squares[victim] = 0;
        board.bitboards[TheirPawn] ^= square_bb(victim);
        board.bitboards[Them] ^= square_bb(victim);
        key ^= piece_keys[TheirPawn][victim];
        pawn_king ^= piece_keys[TheirPawn][victim];
        score -= pst[TheirPawn][victim];
        material -= material_weight[TheirPawn];
        changed |= square_bb(victim);
      } else if (is_promotion(move)) {
        promote<Us>(to, flag, key, pawn_king, material, score);
      } else if ((from ^ to) == 16) {
        // For e2-e4, 12 ^ 28 is 16, which no single step gives, and the passed square is 20.
        const int passed = (from + to) / 2;
        // Without an enemy pawn placed to take, the target stays 0, so positions that differ only
        // by a useless chance share one key.
        if (pawn_attacks[Us][passed] & board.bitboards[TheirPawn]) {
          N->ep_target = uint8_t(passed);
          key ^= ep_keys[passed & 7];
        }
      }
    } else if (piece == King) {
      pawn_king ^= piece_keys[King][from] ^ piece_keys[King][to];
      pawn_king_moved = true;
    }
  } else {
    N->captured = uint8_t(captured);
    N->fifty_count = 0;
    board.bitboards[captured] ^= square_bb(to);
    board.bitboards[Them] ^= square_bb(to);
    score -= pst[captured][to];
    key ^= piece_keys[captured][to];
    if (captured == TheirPawn) {
      pawn_king ^= piece_keys[TheirPawn][to];
      pawn_king_moved = true;
    }
    material -= material_weight[captured];
    // Only losing a non-pawn can bring the counts back into range. The recount needs the victim
    // off the bitboards and must precede a promotion, which may set the flag again.
    if ((P->material_index & UNUSUAL_MATERIAL) && captured != TheirPawn && !unusual_material_counts(board))
      material &= ~UNUSUAL_MATERIAL;
    if (piece == Pawn) {
      pawn_king ^= piece_keys[Pawn][from] ^ piece_keys[Pawn][to];
      pawn_king_moved = true;
      if (is_promotion(move)) promote<Us>(to, flag, key, pawn_king, material, score);
    } else if (piece == King) {
      pawn_king ^= piece_keys[King][from] ^ piece_keys[King][to];
      pawn_king_moved = true;
    }
    // `to` was occupied and still is, so rays that stop there are unaffected; only the vacated
    // square can open a line.
    changed = square_bb(from);
    if (Prefetch && !(material & UNUSUAL_MATERIAL) && prefetch_targets.material_table)
      __builtin_prefetch(prefetch_targets.material_table + size_t(material) * PREFETCH_MATERIAL_ENTRY_BYTES);
  }

  finish_move<Us, Prefetch>(P, N, move, key, pawn_king, pawn_king_moved, material, score, changed, arrived, to, -1);
}

template <int Us> void unmake_move(Move move) {
  constexpr int Them = Us ^ 1;
  constexpr int Pawn = WHITE_PAWN + Us;
  if (move_flag(move) == move_flag(MOVE_CASTLE)) {
    unmake_castle<Us>(move);
    return;
  }
  const int from = move_from(move), to = move_to(move);
  const Bitboard to_bb = square_bb(to), from_bb = square_bb(from);

  int piece = board.squares[to];
  // The promoted piece is exchanged for a pawn on `to` first, so the common step below can move a
  // pawn home.
  if (is_promotion(move)) {
    board.bitboards[piece] ^= to_bb;
    board.bitboards[Pawn] |= to_bb;  // cleared again with the move below
    piece = Pawn;
  }
  board.squares[from] = uint8_t(piece);
  board.bitboards[piece] ^= from_bb | to_bb;
  board.bitboards[Us] ^= from_bb | to_bb;

  // Must be read before cur_state steps back, as the victim is taken from this record.
  const int captured = cur_state->captured;
  board.squares[to] = uint8_t(captured);
  if (captured) {
    board.bitboards[captured] |= to_bb;
    board.bitboards[Them] |= to_bb;
  } else if (move_flag(move) == move_flag(MOVE_EP)) {
    constexpr int TheirPawn = WHITE_PAWN + Them;
    // En passant was recorded with captured 0, so the move's flag brings the pawn back.
    const int victim = to ^ 8;
    board.squares[victim] = uint8_t(TheirPawn);
    board.bitboards[TheirPawn] |= square_bb(victim);
    board.bitboards[Them] |= square_bb(victim);
  }

  --key_count;
  --cur_state;
  assert(position_is_consistent());
}

template void make_move<WHITE, true>(Move);
template void make_move<BLACK, true>(Move);
template void make_move<WHITE, false>(Move);
template void make_move<BLACK, false>(Move);
template void unmake_move<WHITE>(Move);
template void unmake_move<BLACK>(Move);
