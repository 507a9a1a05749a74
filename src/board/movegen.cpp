/*
 * Turns the position in cur_state into zero-terminated lists of pseudo-legal moves, each entry a
 * score above a 16-bit move. The attack and pin sets in the record must be current first, which
 * fill_attack_sets provides, and init_capture_order must have run for captures to be ranked.
 * gen_captures also emits promotions, one shared walk produces quiet moves in three scorings,
 * gen_checks adds checking moves outside target_mask, and gen_evasions answers a check. Each
 * returns a pointer to its terminator, so another generator can append there. King moves avoid
 * attacked squares here, while pins are left to is_legal.
 */
#include "board/movegen.h"

#include "board/board.h"
#include "board/castling.h"
#include "board/history.h"
#include "board/tables.h"

int32_t capture_order[16][16];

namespace {

// By piece code: empty, -, pawn, pawn, knight, knight, bishops, rooks, queens, kings.
constexpr int VICTIM_CLASS[16] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5};
// Cheaper attackers rank higher, and the king highest. Victim class times 8 plus this class gives
// 4 * 8 + 6 = 38 for pawn takes queen and 3 * 8 + 5 = 29 for knight takes rook, so the victim
// decides first.
constexpr int ATTACKER_CLASS[16] = {0, 0, 6, 6, 5, 5, 4, 4, 4, 4, 3, 3, 2, 2, 7, 7};

// A queen promotion scores like a capture of a queen by attacker class 1.
constexpr int32_t QUEEN_PROMO_SCORE = 0x21 << 24;
// Discovered checks come before every other check.
constexpr int32_t DISCOVERY_SCORE = 0x4000 << 16;

// The low 16 bits of a score must be zero, because the move is ORed into them; comparing whole
// entries then compares scores first.
constexpr ScoredMove entry(int32_t score, int from, int to, Move flag = 0) {
  return ScoredMove(score | int32_t(make_move_code(from, to, flag)));
}

// Directions and ranks are fixed at compile time from Us, so each generator is written once, from
// White's view.
template <int Us> struct Side {
  static constexpr int Them = Us ^ 1;
  static constexpr int UP = Us == WHITE ? 8 : -8;
  static constexpr Bitboard RANK_3 = Us == WHITE ? rank_mask[2] : rank_mask[5];
  static constexpr Bitboard RANK_7 = Us == WHITE ? rank_mask[6] : rank_mask[1];
  static constexpr Bitboard RANK_8 = Us == WHITE ? rank_mask[7] : rank_mask[0];
  static constexpr Bitboard START_RANK = Us == WHITE ? rank_mask[1] : rank_mask[6];
  static constexpr uint8_t SHORT_RIGHT = Us == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  static constexpr uint8_t LONG_RIGHT = Us == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;

  static Bitboard forward(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
  // Pawn capture targets towards the h-file and towards the a-file.
  static Bitboard toward_h(Bitboard pawns) {
    // Without the mask an h-pawn would wrap around the board: h2 (15) shifted by 9 lands on a4
    // (24).
    pawns &= ~file_mask[7];
    return Us == WHITE ? pawns << 9 : pawns >> 7;
  }
  static Bitboard toward_a(Bitboard pawns) {
    pawns &= ~file_mask[0];
    return Us == WHITE ? pawns << 7 : pawns >> 9;
  }
  // Target minus origin, so that emitters recover the pawn as to - step: f5 (37) minus 9 is e4
  // (28), f4 (29) plus 7 is e5 (36).
  static constexpr int H_STEP = Us == WHITE ? 9 : -7;
  static constexpr int A_STEP = Us == WHITE ? 7 : -9;
};

inline Bitboard our_sliders(int us) {
  return board.bitboards[LIGHT_BISHOP + us] | board.bitboards[DARK_BISHOP + us] | board.bitboards[ROOK + us] |
         board.bitboards[QUEEN + us];
}

// Emits one capture per target square of `targets`, the pawn standing `step` behind.
template <int Us> inline ScoredMove* pawn_captures(ScoredMove* list, Bitboard targets, int step) {
  while (targets) {
    const int to = pop_lsb(targets);
    *list++ = entry(capture_order[PAWN + Us][board.squares[to]], to - step, to);
  }
  return list;
}

// Each target gives a queen promotion; a knight follows only on the squares in `knight_checks`,
// from where it attacks the enemy king. Rook and bishop promotions are not emitted.
template <int Us>
inline ScoredMove* promotion_captures(ScoredMove* list, Bitboard targets, int step, Bitboard knight_checks) {
  while (targets) {
    const int to = pop_lsb(targets);
    const int victim = board.squares[to];
    *list++ = entry(capture_order[0][victim] | QUEEN_PROMO_SCORE, to - step, to, MOVE_PROMO_Q);
    if (knight_checks & square_bb(to)) *list++ = entry(capture_order[PAWN + Us][victim], to - step, to, MOVE_PROMO_N);
  }
  return list;
}

// Also serves quiet targets: an empty square has victim class 0, so the score is the attacker
// class alone, at most 7, while real captures start at 1 * 8 + 2 = 10.
template <int Us> inline ScoredMove* piece_moves(ScoredMove* list, int piece, int from, Bitboard targets) {
  while (targets) {
    const int to = pop_lsb(targets);
    *list++ = entry(capture_order[piece][board.squares[to]], from, to);
  }
  return list;
}

// Knight moves onto `targets` knight by knight, then the bishops, rooks and
// queens together in square order.
template <int Us> inline ScoredMove* knight_and_slider_moves(ScoredMove* list, Bitboard targets) {
  Bitboard knights = board.bitboards[KNIGHT + Us];
  while (knights) {
    const int from = pop_lsb(knights);
    list = piece_moves<Us>(list, KNIGHT + Us, from, knight_attacks[from] & targets);
  }
  Bitboard sliders = our_sliders(Us);
  while (sliders) {
    const int from = pop_lsb(sliders);
    list = piece_moves<Us>(list, board.squares[from], from, cur_state->slider_attacks[from] & targets);
  }
  return list;
}

// Quiet moves share one walk. HISTORY scores them for the picker, GAIN keeps
// only those whose gain value reaches gain_margin and scores them by it, and
// UNSCORED leaves the score half 0 (perft, which only counts).
enum class QuietScore { HISTORY, GAIN, UNSCORED };

// The gain is offset by 0x4000 to keep the score half positive: -100 becomes 16284. The ordering
// survives, and negative margins work too.
template <int Us, QuietScore Mode> struct QuietEmitter {
  int margin;
  ScoredMove* list;
  void add(int piece, int from, int to, Move flag = 0) {
    const Move m = make_move_code(from, to, flag);
    if constexpr (Mode == QuietScore::GAIN) {
      const int g = GainTable[piece][m & 0xFFF];
      if (g >= margin) *list++ = ScoredMove(uint32_t(g + 0x4000) << 16 | m);
    } else if constexpr (Mode == QuietScore::HISTORY) {
      *list++ = ScoredMove(uint32_t(history_score(piece, to)) << 16 | m);
    } else {
      *list++ = ScoredMove(m);
    }
  }
};

// Nothing here looks for checkers, so a side in check needs gen_evasions instead. Castling uses
// right index Us for short and Us + 2 for long, and the enemy's attack set must be current.
template <int Us, QuietScore Mode> ScoredMove* gen_quiet_walk(ScoredMove* out) {
  using S = Side<Us>;
  constexpr int Them = S::Them;
  const PlyState* st = cur_state;
  const Bitboard occ = occupancy();
  const Bitboard empty = ~occ;
  const Bitboard enemy_attacks = st->attacked_by[Them];
  QuietEmitter<Us, Mode> e{st->gain_margin, out};

  if ((st->castling_rights & S::SHORT_RIGHT) && castling_path_clear<Us>(Us, occ, enemy_attacks))
    e.add(KING + Us, castling_setup.king_from[Us], castling.king_to[Us], MOVE_CASTLE);
  if ((st->castling_rights & S::LONG_RIGHT) && castling_path_clear<Us>(Us + 2, occ, enemy_attacks))
    e.add(KING + Us, castling_setup.king_from[Us], castling.king_to[Us + 2], MOVE_CASTLE);

  // Pushes by target square; from the start rank the double push comes first.
  Bitboard pushes = S::forward(board.bitboards[PAWN + Us] & ~S::RANK_7) & empty;
  // Pawns one step from promotion were masked out, since gen_captures emits those pushes.
  while (pushes) {
    const int to = pop_lsb(pushes);
    // A push that lands on the third rank came from the start rank, so the square beyond may be
    // reachable too: to = 20 (e3) adds 12 to 28 (e2-e4).
    if ((square_bb(to) & S::RANK_3) && board.squares[to + S::UP] == 0) e.add(PAWN + Us, to - S::UP, to + S::UP);
    e.add(PAWN + Us, to - S::UP, to);
  }

  Bitboard knights = board.bitboards[KNIGHT + Us];
  while (knights) {
    const int from = pop_lsb(knights);
    Bitboard t = knight_attacks[from] & empty;
    while (t) e.add(KNIGHT + Us, from, pop_lsb(t));
  }

  Bitboard sliders = our_sliders(Us);
  while (sliders) {
    const int from = pop_lsb(sliders);
    const int piece = board.squares[from];
    Bitboard t = st->slider_attacks[from] & empty;
    while (t) e.add(piece, from, pop_lsb(t));
  }

  const int ksq = king_square(Us);
  Bitboard t = king_attacks[ksq] & empty & ~enemy_attacks;
  while (t) e.add(KING + Us, ksq, pop_lsb(t));

  *e.list = 0;
  return e.list;
}

}  // namespace

void init_capture_order() {
  for (int a = 0; a < 16; a++)
    for (int v = 0; v < 16; v++) capture_order[a][v] = ((VICTIM_CLASS[v] << 3) | ATTACKER_CLASS[a]) << 24;
}

template <int Us> ScoredMove* gen_captures(ScoredMove* list) {
  using S = Side<Us>;
  constexpr int Them = S::Them;
  const PlyState* st = cur_state;
  // Own pieces are not filtered out below, so target_mask must hold enemy-occupied squares only.
  // En passant and promotion pushes ignore it.
  const Bitboard mask = st->target_mask;
  const Bitboard pawns = board.bitboards[PAWN + Us];
  const int enemy_king = king_square(Them);
  const Bitboard knight_checks = knight_attacks[enemy_king];

  if (st->ep_target) {
    // Looked up backwards: the squares an enemy pawn on the target would attack are those from
    // which our pawns attack it.
    Bitboard from = pawn_attacks[Them][st->ep_target] & pawns;
    while (from) *list++ = entry(capture_order[PAWN + Us][PAWN + Them], pop_lsb(from), st->ep_target, MOVE_EP);
  }

  const Bitboard promoting = pawns & S::RANK_7;
  if (promoting) {
    Bitboard b = promoting;
    while (b) {
      const int from = pop_lsb(b);
      const int to = from + S::UP;
      if (board.squares[to]) continue;
      *list++ = entry(QUEEN_PROMO_SCORE, from, to, MOVE_PROMO_Q);
      if (knight_checks & square_bb(to)) *list++ = entry(0, from, to, MOVE_PROMO_N);
    }
    list = promotion_captures<Us>(list, S::toward_h(promoting) & mask & S::RANK_8, S::H_STEP, knight_checks);
    list = promotion_captures<Us>(list, S::toward_a(promoting) & mask & S::RANK_8, S::A_STEP, knight_checks);
  }

  // Nothing we attack is a target, so only the moves above exist. The test has to follow them,
  // because a pushed pawn does not attack the square it moves to.
  if (!(st->attacked_by[Us] & mask)) {
    *list = 0;
    return list;
  }

  const Bitboard others = pawns & ~S::RANK_7;
  list = pawn_captures<Us>(list, S::toward_h(others) & mask, S::H_STEP);
  list = pawn_captures<Us>(list, S::toward_a(others) & mask, S::A_STEP);

  const int ksq = king_square(Us);
  // Attack sets include squares occupied by their own side, so a defended piece is no king target.
  list = piece_moves<Us>(list, KING + Us, ksq, king_attacks[ksq] & mask & ~st->attacked_by[Them]);

  list = knight_and_slider_moves<Us>(list, mask);
  *list = 0;
  return list;
}

template <int Us> ScoredMove* gen_quiet_moves(ScoredMove* list) {
  return gen_quiet_walk<Us, QuietScore::HISTORY>(list);
}

template <int Us> ScoredMove* gen_gain_moves(ScoredMove* list) { return gen_quiet_walk<Us, QuietScore::GAIN>(list); }

template <int Us> ScoredMove* gen_quiet_moves_unscored(ScoredMove* list) {
  return gen_quiet_walk<Us, QuietScore::UNSCORED>(list);
}

template <int Us> ScoredMove* gen_checks(ScoredMove* list) {
  using S = Side<Us>;
  constexpr int Them = S::Them;
  const PlyState* st = cur_state;
  const Bitboard occ = occupancy();
  const Bitboard enemy = board.bitboards[Them];
  const int k = king_square(Them);
  // Targets in target_mask belong to gen_captures. A capture outside it, left out there, can still
  // appear here as a check.
  const Bitboard allowed = ~(st->target_mask | board.bitboards[Us]);
  // pin_xray holds lone blockers of either colour; ours, standing in front of our own slider,
  // uncover a check by leaving the line.
  const Bitboard candidates = board.bitboards[Us] & st->pin_xray[Us];

  // Discovered checks: the candidate leaves the line through the king.
  Bitboard c = candidates;
  while (c) {
    const int from = pop_lsb(c);
    const int piece = board.squares[from];
    const Bitboard off_line = allowed & ~line_through[k][from];
    Bitboard targets;
    if (piece == PAWN + Us) {
      const int ahead = from + S::UP;
      if (square_bb(ahead) & S::RANK_8) continue;
      targets = (pawn_attacks[Us][from] & enemy) | (square_bb(ahead) & ~occ);
    } else if (piece == KNIGHT + Us) {
      targets = knight_attacks[from];
    } else if (piece == KING + Us) {
      targets = king_attacks[from] & ~st->attacked_by[Them];
    } else {
      targets = st->slider_attacks[from];
    }
    targets &= off_line;
    while (targets) {
      // 0x40 in the top byte beats every capture score, whose largest is 5 * 8 + 7 = 47 (0x2F).
      const int to = pop_lsb(targets);
      *list++ = entry(capture_order[0][board.squares[to]] | DISCOVERY_SCORE, from, to);
    }
  }

  // Candidates are excluded from here on, so that no move of theirs is listed twice.
  Bitboard knights = board.bitboards[KNIGHT + Us] & knight_two_step[k] & ~candidates;
  while (knights) {
    const int from = pop_lsb(knights);
    list = piece_moves<Us>(list, KNIGHT + Us, from, knight_attacks[from] & knight_attacks[k] & allowed);
  }

  Bitboard pawns = board.bitboards[PAWN + Us] & within_two[k] & ~candidates & ~S::RANK_7;
  const Bitboard pawn_check_squares = pawn_attacks[Them][k];
  while (pawns) {
    const int from = pop_lsb(pawns);
    list = piece_moves<Us>(list, PAWN + Us, from, pawn_attacks[Us][from] & pawn_check_squares & enemy & allowed);
    const int ahead = from + S::UP;
    if (board.squares[ahead] == 0 && (pawn_check_squares & square_bb(ahead))) *list++ = entry(0, from, ahead);
  }

  // From these squares a slider would see the king. diag and orth share no square, so a queen may
  // go through both loops without duplicates.
  const Bitboard diag = bishop_attacks(k, occ) & allowed;
  const Bitboard orth = rook_attacks(k, occ) & allowed;
  const Bitboard queens = board.bitboards[QUEEN + Us] & ~candidates;
  // Only the bishop on the king's square colour can check directly.
  const int own_bishop = is_light_square(k) ? LIGHT_BISHOP + Us : DARK_BISHOP + Us;
  Bitboard b = (board.bitboards[own_bishop] | queens) & ~candidates;
  while (b) {
    const int from = pop_lsb(b);
    list = piece_moves<Us>(list, board.squares[from], from, st->slider_attacks[from] & diag);
  }
  b = (board.bitboards[ROOK + Us] | queens) & ~candidates;
  while (b) {
    const int from = pop_lsb(b);
    list = piece_moves<Us>(list, board.squares[from], from, st->slider_attacks[from] & orth);
  }

  *list = 0;
  return list;
}

template <int Us> ScoredMove* gen_evasions(ScoredMove* list) {
  using S = Side<Us>;
  constexpr int Them = S::Them;
  const PlyState* st = cur_state;
  const Bitboard occ = occupancy();
  const Bitboard mask = st->target_mask;
  const int k = king_square(Us);

  const Bitboard checkers =
      (pawn_attacks[Us][k] & board.bitboards[PAWN + Them]) | (knight_attacks[k] & board.bitboards[KNIGHT + Them]);
  Bitboard slider_checkers = 0;
  // Alignment on an empty board narrows the sliders down; the actual attack set then tells whether
  // the line is open.
  Bitboard s = ((board.bitboards[LIGHT_BISHOP + Them] | board.bitboards[DARK_BISHOP + Them]) & bishop_rays[k]) |
               (board.bitboards[ROOK + Them] & rook_rays[k]) | (board.bitboards[QUEEN + Them] & queen_rays[k]);
  while (s) {
    const int sq = pop_lsb(s);
    if (st->slider_attacks[sq] & square_bb(k)) slider_checkers |= square_bb(sq);
  }

  // The king may not step along a checking line: the square behind it is
  // not yet marked as attacked.
  Bitboard king_targets = king_attacks[k] & ~board.bitboards[Us] & ~st->attacked_by[Them] & mask;
  for (Bitboard b = slider_checkers; b;) king_targets &= ~line_through[k][pop_lsb(b)];

  const Bitboard all_checkers = checkers | slider_checkers;
  // No single block or capture answers two checkers, so only the king may move.
  if (more_than_one(all_checkers)) {
    list = piece_moves<Us>(list, KING + Us, k, king_targets);
    *list = 0;
    return list;
  }

  // There must be a checker here, so the generator may only be called in check.
  const int c = lsb(all_checkers);
  const Bitboard pawns = board.bitboards[PAWN + Us];

  // En passant helps when the pawn that just advanced gives the check: target 44 (e6) stands for a
  // checker on 36 (e5).
  if ((mask & square_bb(c)) && st->ep_target && (st->ep_target ^ 8) == c) {
    Bitboard from = pawn_attacks[Them][st->ep_target] & pawns;
    while (from) *list++ = entry(capture_order[PAWN + Us][PAWN + Them], pop_lsb(from), st->ep_target, MOVE_EP);
  }

  Bitboard takers = pawn_attacks[Them][c] & pawns;
  if (square_bb(c) & S::RANK_8) {
    while (takers)
      *list++ = entry(capture_order[0][board.squares[c]] | QUEEN_PROMO_SCORE, pop_lsb(takers), c, MOVE_PROMO_Q);
  } else if (mask & square_bb(c)) {
    while (takers) *list++ = entry(capture_order[PAWN + Us][board.squares[c]], pop_lsb(takers), c);
  }

  list = piece_moves<Us>(list, KING + Us, k, king_targets);

  const Bitboard blocks = between[k][c];
  // A full mask asks for blocks of every kind. With a narrower one, pawn blocks that do not
  // promote are dropped and the pieces are held to the mask.
  const bool all_squares = mask == ~Bitboard(0);
  // No test for occupied squares is needed: everything between king and checker is empty.
  Bitboard pushes = S::forward(pawns) & blocks;
  while (pushes) {
    const int to = pop_lsb(pushes);
    if (square_bb(to) & S::RANK_8)
      *list++ = entry(QUEEN_PROMO_SCORE, to - S::UP, to, MOVE_PROMO_Q);
    else if (all_squares)
      *list++ = entry(0, to - S::UP, to);
  }
  if (all_squares) {
    Bitboard doubles = S::forward(S::forward(pawns & S::START_RANK) & ~occ) & blocks;
    while (doubles) {
      const int to = pop_lsb(doubles);
      *list++ = entry(0, to - 2 * S::UP, to);
    }
  }

  list = knight_and_slider_moves<Us>(list, (blocks | square_bb(c)) & mask);
  *list = 0;
  return list;
}

namespace {

// Squares colour c attacks, its pawns' attacks given.
inline Bitboard attack_set(const PlyState* st, int c, Bitboard pawn_attacks) {
  // Squares held by the colour's own pieces stay in the set, which is how defended pieces are
  // recognised. slider_attacks must be current.
  Bitboard att = pawn_attacks | king_attacks[king_square(c)];
  for (Bitboard knights = board.bitboards[KNIGHT + c]; knights;) att |= knight_attacks[pop_lsb(knights)];
  for (Bitboard sliders = our_sliders(c); sliders;) att |= st->slider_attacks[pop_lsb(sliders)];
  return att;
}

// Single pieces (either colour) between a slider of colour c and the enemy king.
inline Bitboard xray_pins(int c, Bitboard occ) {
  const int ek = king_square(c ^ 1);
  Bitboard pins = 0;
  Bitboard aligned =
      ((board.bitboards[LIGHT_BISHOP + c] | board.bitboards[DARK_BISHOP + c] | board.bitboards[QUEEN + c]) &
       bishop_rays[ek]) |
      ((board.bitboards[ROOK + c] | board.bitboards[QUEEN + c]) & rook_rays[ek]);
  while (aligned) {
    // Exactly one piece in between counts: with a rook on e1, king on e8 and a knight on e4, e4 is
    // marked; a further pawn on e6 leaves nothing marked, and an open line is a check.
    const Bitboard x = between[ek][pop_lsb(aligned)] & occ;
    if (x && !more_than_one(x)) pins |= x;
  }
  return pins;
}

}  // namespace

void fill_attack_sets() {
  PlyState* st = cur_state;
  // The record may still carry the evaluation of another position: its
  // cached results no longer match the fields written here.
  if (st->eval_key != st->hash_key) st->eval_key = 0;
  const Bitboard occ = occupancy();
  const Bitboard wpa = pawn_attack_set<WHITE>(board.bitboards[WHITE_PAWN]);
  const Bitboard bpa = pawn_attack_set<BLACK>(board.bitboards[BLACK_PAWN]);
  st->pawn_attacks_by[WHITE] = wpa;
  st->pawn_attacks_by[BLACK] = bpa;
  for (int c = 0; c < 2; c++) {
    st->attacked_by[c] = attack_set(st, c, c == WHITE ? wpa : bpa);
    st->pin_xray[c] = xray_pins(c, occ);
  }
}

// Fills just what captures, quiet moves and is_legal need for Us. The own attack set becomes all
// ones, so that the early exit in gen_captures does not fire for a non-empty mask; pin_xray[Us] is
// not written, so gen_checks needs fill_attack_sets.
template <int Us> void fill_move_sets() {
  constexpr int Them = Us ^ 1;
  PlyState* st = cur_state;
  st->eval_key = 0;
  st->attacked_by[Them] = attack_set(st, Them, pawn_attack_set<Them>(board.bitboards[PAWN + Them]));
  st->attacked_by[Us] = ~Bitboard(0);
  st->pin_xray[Them] = xray_pins(Them, occupancy());
}

template void fill_move_sets<WHITE>();
template void fill_move_sets<BLACK>();
template ScoredMove* gen_captures<WHITE>(ScoredMove*);
template ScoredMove* gen_captures<BLACK>(ScoredMove*);
template ScoredMove* gen_quiet_moves<WHITE>(ScoredMove*);
template ScoredMove* gen_quiet_moves<BLACK>(ScoredMove*);
template ScoredMove* gen_checks<WHITE>(ScoredMove*);
template ScoredMove* gen_checks<BLACK>(ScoredMove*);
template ScoredMove* gen_gain_moves<WHITE>(ScoredMove*);
template ScoredMove* gen_gain_moves<BLACK>(ScoredMove*);
template ScoredMove* gen_quiet_moves_unscored<WHITE>(ScoredMove*);
template ScoredMove* gen_quiet_moves_unscored<BLACK>(ScoredMove*);
template ScoredMove* gen_evasions<WHITE>(ScoredMove*);
template ScoredMove* gen_evasions<BLACK>(ScoredMove*);
