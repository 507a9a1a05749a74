#include "board/position.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "board/castling.h"
#include "board/incremental.h"
#include "board/tables.h"

uint8_t fen_letter[256];

void init_fen_letters() {
  memset(fen_letter, 0, sizeof fen_letter);
  fen_letter[uint8_t('P')] = WHITE_PAWN;
  fen_letter[uint8_t('p')] = BLACK_PAWN;
  fen_letter[uint8_t('N')] = WHITE_KNIGHT;
  fen_letter[uint8_t('n')] = BLACK_KNIGHT;
  fen_letter[uint8_t('B')] = WHITE_LIGHT_BISHOP;
  fen_letter[uint8_t('b')] = BLACK_LIGHT_BISHOP;
  fen_letter[uint8_t('R')] = WHITE_ROOK;
  fen_letter[uint8_t('r')] = BLACK_ROOK;
  fen_letter[uint8_t('Q')] = WHITE_QUEEN;
  fen_letter[uint8_t('q')] = BLACK_QUEEN;
  fen_letter[uint8_t('K')] = WHITE_KING;
  fen_letter[uint8_t('k')] = BLACK_KING;
}

// The game's move number at the root, only for the FEN writer.
static int root_move_number = 1;

static bool attacked_on(const Board& b, int sq, int by, Bitboard occ) {
  const Bitboard* bb = b.bitboards;
  if (pawn_attacks[by ^ 1][sq] & bb[WHITE_PAWN + by]) return true;
  if (knight_attacks[sq] & bb[WHITE_KNIGHT + by]) return true;
  if (king_attacks[sq] & bb[WHITE_KING + by]) return true;
  const Bitboard queens = bb[WHITE_QUEEN + by];
  if (bishop_attacks(sq, occ) & (bb[WHITE_LIGHT_BISHOP + by] | bb[WHITE_DARK_BISHOP + by] | queens)) return true;
  return (rook_attacks(sq, occ) & (bb[WHITE_ROOK + by] | queens)) != 0;
}

bool square_attacked_by(int sq, int by, Bitboard occ) { return attacked_on(board, sq, by, occ); }

bool unusual_material_counts(const Board& b) {
  for (int code = WHITE_KNIGHT; code <= BLACK_QUEEN; ++code)
    if (__builtin_popcountll(b.bitboards[code]) > material_count_limit[code]) return true;
  return false;
}

static void fill_bitboards(Board& b) {
  memset(b.bitboards, 0, sizeof b.bitboards);
  for (int s = 0; s < 64; ++s) {
    const int code = b.squares[s];
    if (code < 2) continue;
    b.bitboards[code] |= square_bb(s);
    b.bitboards[colour_of(code)] |= square_bb(s);
  }
}

// The fields of a record that follow from the board and the record's side to
// move, castling rights and en-passant target.
struct Derived {
  uint64_t key;
  uint64_t pawn_king;
  uint32_t material;
  PackedScore score;
};

static Derived derive(const Board& b, const PlyState& st) {
  Derived d;
  d.key = piece_keys[0][0] ^ castle_keys[st.castling_rights];
  if (st.side_to_move == BLACK) d.key ^= side_key;
  if (st.ep_target) d.key ^= ep_keys[st.ep_target & 7];
  d.pawn_king = castle_keys[st.castling_rights];
  d.material = 0;
  d.score = 0;
  for (int s = 0; s < 64; ++s) {
    const int code = b.squares[s];
    if (code < 2) continue;
    d.key ^= piece_keys[code][s];
    if (code < WHITE_KNIGHT || code >= WHITE_KING) d.pawn_king ^= piece_keys[code][s];
    d.material += material_weight[code];
    d.score += pst[code][s];
  }
  if (unusual_material_counts(b)) d.material |= UNUSUAL_MATERIAL;
  return d;
}

static Bitboard slider_set_of(int code, int s, Bitboard occ) {
  if (is_bishop(code)) return bishop_attacks(s, occ);
  if (code == WHITE_ROOK || code == BLACK_ROOK) return rook_attacks(s, occ);
  return queen_attacks(s, occ);
}

void compute_root_state() {
  PlyState& st = ply_stack[0];
  cur_state = ply_stack;
  key_count = 0;

  fill_bitboards(board);
  const Derived d = derive(board, st);

  const Bitboard occ = occupancy();
  for (int s = 0; s < 64; ++s)
    if (is_slider(board.squares[s])) st.slider_attacks[s] = slider_set_of(board.squares[s], s, occ);

  st.hash_key = d.key;
  st.pawn_king_key = d.pawn_king;
  st.material_index = d.material;
  st.pst_score = d.score;
  st.captured = 0;
  st.fifty_count = 0;
  st.killers[0] = st.killers[1] = 0;
  key_history[0] = d.key;
}

bool position_is_consistent() {
  const PlyState& st = *cur_state;
  Board fresh = board;
  fill_bitboards(fresh);
  if (std::memcmp(fresh.bitboards, board.bitboards, sizeof board.bitboards) != 0) return false;
  if (__builtin_popcountll(board.bitboards[WHITE_KING]) != 1) return false;
  if (__builtin_popcountll(board.bitboards[BLACK_KING]) != 1) return false;
  if (st.side_to_move > BLACK || key_count < 0 || key_history[key_count] != st.hash_key) return false;
  // A right held needs its king and rook on the game's castling squares.
  for (int i = 0; i < 4; ++i)
    if ((st.castling_rights & (1 << i)) &&
        (board.squares[castling_setup.king_from[castle_colour(i)]] != WHITE_KING + castle_colour(i) ||
         board.squares[castling_setup.rook_from[i]] != WHITE_ROOK + castle_colour(i)))
      return false;
  const Derived d = derive(board, st);
  if (d.key != st.hash_key || d.pawn_king != st.pawn_king_key) return false;
  if (d.material != st.material_index || d.score != st.pst_score) return false;
  const Bitboard occ = occupancy();
  for (int s = 0; s < 64; ++s)
    if (is_slider(board.squares[s]) && st.slider_attacks[s] != slider_set_of(board.squares[s], s, occ)) return false;
  return true;
}

// ---- FEN reading ----

namespace {

struct FenResult {
  Board board;
  CastlingSetup castling;
  uint8_t side;
  uint8_t rights;
  uint8_t ep;
  int move_number;
};

// Returns null on success, else the reason the text was rejected.
const char* read_placement(const char*& p, Board& b) {
  for (int rank = 7; rank >= 0; --rank) {
    int file = 0;
    while (file < 8) {
      const char c = *p;
      if (c == '\0' || c == ' ' || c == '/')
        return (rank == 7 && file == 0 && c != '/') ? "no placement" : "rank with fewer than eight squares";
      ++p;
      if (c >= '1' && c <= '8') {
        file += c - '0';
        if (file > 8) return "rank with more than eight squares";
        continue;
      }
      if (c < '1') return "bad character in placement";
      const int sq = make_square(file, rank);
      int code = fen_letter[uint8_t(c)];
      // The letter gives the light-squared bishop; dark squares get the other code.
      if ((code == WHITE_LIGHT_BISHOP || code == BLACK_LIGHT_BISHOP) && !is_light_square(sq)) code += 2;
      b.squares[sq] = uint8_t(code);
      ++file;
    }
    const char sep = *p;
    if (rank > 0) {
      if (sep != '/') return sep == '\0' || sep == ' ' ? "fewer than eight ranks" : "rank with more than eight squares";
      ++p;
    } else if (sep != '\0' && sep != ' ') {
      return sep == '/' ? "more than eight ranks" : "rank with more than eight squares";
    }
  }
  return nullptr;
}

void skip_spaces(const char*& p) {
  while (*p == ' ') ++p;
}

// Chess960 castling field: Shredder rook files ("HAha") or X-FEN letters
// (K and Q: the outermost rook on that side of the king). A right needs the
// king on its back rank and the rook beside it there; others are dropped.
void read_chess960_rights(const char*& p, FenResult& r) {
  for (int c = WHITE; c <= BLACK; ++c) {
    const Bitboard kings = r.board.bitboards[WHITE_KING + c];
    if (kings && rank_of(lsb(kings)) == (c == WHITE ? 0 : 7)) r.castling.king_from[c] = uint8_t(lsb(kings));
  }
  for (; *p && *p != ' '; ++p) {
    const char ch = *p;
    const int c = (ch >= 'a' && ch <= 'z') ? BLACK : WHITE;
    const char upper = char(c == BLACK ? ch - 32 : ch);
    const int back = c == WHITE ? 0 : 7;
    const int king = r.castling.king_from[c];
    if (r.board.squares[king] != WHITE_KING + c || rank_of(king) != back) continue;
    const int rook = WHITE_ROOK + c;
    int file = -1;
    if (upper == 'K') {
      for (int f = 7; f > file_of(king) && file < 0; --f)
        if (r.board.squares[make_square(f, back)] == rook) file = f;
    } else if (upper == 'Q') {
      for (int f = 0; f < file_of(king) && file < 0; ++f)
        if (r.board.squares[make_square(f, back)] == rook) file = f;
    } else if (upper >= 'A' && upper <= 'H' && r.board.squares[make_square(upper - 'A', back)] == rook) {
      file = upper - 'A';
    }
    if (file < 0 || file == file_of(king)) continue;
    const int i = c + (file > file_of(king) ? 0 : 2);
    r.rights |= uint8_t(1 << i);
    r.castling.rook_from[i] = uint8_t(make_square(file, back));
  }
}

// True when the pawn on victim is all that stands between our king and an
// enemy bishop or queen on a diagonal. The double push that put it there
// left that diagonal open before, with our king in check on their move, so
// the target cannot come from a game; the legality filter, which only looks
// along the rank for en passant, would let the capture expose the king.
bool victim_shields_king(const Board& b, int victim, int us) {
  const Bitboard kings = b.bitboards[WHITE_KING + us];
  if (!kings) return false;
  const int king = lsb(kings);
  const int them = us ^ 1;
  const Bitboard diagonal =
      b.bitboards[WHITE_LIGHT_BISHOP + them] | b.bitboards[WHITE_DARK_BISHOP + them] | b.bitboards[WHITE_QUEEN + them];
  const Bitboard occ = b.bitboards[WHITE] | b.bitboards[BLACK];
  const Bitboard opened = bishop_attacks(king, occ & ~square_bb(victim)) & ~bishop_attacks(king, occ);
  return (opened & diagonal) != 0;
}

void read_fields(const char* p, FenResult& r) {
  skip_spaces(p);
  r.side = (*p == 'b') ? BLACK : WHITE;
  if (*p) ++p;

  skip_spaces(p);
  r.rights = 0;
  r.castling = standard_castling();
  if (chess960_mode) {
    r.castling.chess960 = 1;
    read_chess960_rights(p, r);
  } else if (*p == '-') {
    ++p;
  } else {
    static const char letters[4] = {'K', 'Q', 'k', 'q'};
    static const uint8_t bits[4] = {CASTLE_WHITE_SHORT, CASTLE_WHITE_LONG, CASTLE_BLACK_SHORT, CASTLE_BLACK_LONG};
    for (int i = 0; i < 4; ++i) {
      if (*p != letters[i]) continue;
      r.rights |= bits[i];
      ++p;
    }
  }

  if (*p) ++p;
  skip_spaces(p);
  r.ep = 0;
  if (p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8') {
    const int e = make_square(p[0] - 'a', p[1] - '1');
    const int us = r.side, them = us ^ 1;
    const int victim = e ^ 8;  // where the double-pushed pawn landed
    // The target lies on the sixth rank for white to move, the third for black.
    const bool right_rank = rank_of(e) == (us == WHITE ? 5 : 2);
    // A pawn of the mover beside the victim, as make_move requires.
    const bool capturer = (pawn_attacks[them][e] & r.board.bitboards[WHITE_PAWN + us]) != 0;
    if (right_rank && r.board.squares[e] == EMPTY && r.board.squares[victim] == WHITE_PAWN + them && capturer &&
        !victim_shields_king(r.board, victim, us))
      r.ep = uint8_t(e);
  }
  // The halfmove clock is skipped (a search starts it at 0); the move number
  // is only shown again by the FEN writer.
  r.move_number = 1;
  for (int field = 0; field < 2; ++field) {
    while (*p && *p != ' ' && *p != '\t') ++p;
    skip_spaces(p);
  }
  int number = 0;
  while (*p >= '0' && *p <= '9' && number < 100000) number = number * 10 + (*p++ - '0');
  if (number > 0) r.move_number = number;
}

// Castling rights need the king and that rook on their home squares;
// without them a castling move would conjure a rook.
uint8_t possible_rights(const Board& b, uint8_t rights) {
  if (b.squares[E1] != WHITE_KING) rights &= ~(CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);
  if (b.squares[E8] != BLACK_KING) rights &= ~(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);
  if (b.squares[H1] != WHITE_ROOK) rights &= ~CASTLE_WHITE_SHORT;
  if (b.squares[A1] != WHITE_ROOK) rights &= ~CASTLE_WHITE_LONG;
  if (b.squares[H8] != BLACK_ROOK) rights &= ~CASTLE_BLACK_SHORT;
  if (b.squares[A8] != BLACK_ROOK) rights &= ~CASTLE_BLACK_LONG;
  return rights;
}

int count(const Board& b, int code) { return __builtin_popcountll(b.bitboards[code]); }

// Pieces beyond the starting set can only come from promotions, one pawn each.
bool more_than_a_game_gives(const Board& b, int colour) {
  int extra = count(b, WHITE_PAWN + colour);
  const int start_count[5][2] = {
      {WHITE_KNIGHT, 2}, {WHITE_LIGHT_BISHOP, 1}, {WHITE_DARK_BISHOP, 1}, {WHITE_ROOK, 2}, {WHITE_QUEEN, 1}};
  for (const auto& [code, n] : start_count) {
    const int c = count(b, code + colour);
    if (c > n) extra += c - n;
  }
  return extra > 8;
}

const char* check_playable(const FenResult& r) {
  const Board& b = r.board;
  if (count(b, WHITE_KING) != 1) return "white must have exactly one king";
  if (count(b, BLACK_KING) != 1) return "black must have exactly one king";
  if ((b.bitboards[WHITE_PAWN] | b.bitboards[BLACK_PAWN]) & (rank_mask[0] | rank_mask[7]))
    return "pawn on the first or last rank";
  for (int colour = WHITE; colour <= BLACK; ++colour) {
    if (__builtin_popcountll(b.bitboards[colour]) > 16) return "more than 16 pieces of one colour";
    if (count(b, WHITE_PAWN + colour) > 8) return "more than 8 pawns of one colour";
    if (more_than_a_game_gives(b, colour)) return "more promoted pieces than missing pawns";
  }
  const int them = r.side ^ 1;
  const int king = lsb(b.bitboards[WHITE_KING + them]);
  if (attacked_on(b, king, r.side, b.bitboards[WHITE] | b.bitboards[BLACK])) return "side not to move is in check";
  return nullptr;
}

}  // namespace

bool set_position(const char* fen, const char** reason) {
  const auto reject = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (!fen) return reject("no placement");
  FenResult r;
  memset(&r, 0, sizeof r);
  const char* p = fen;
  skip_spaces(p);
  if (const char* why = read_placement(p, r.board)) return reject(why);
  fill_bitboards(r.board);
  read_fields(p, r);
  if (const char* why = check_playable(r)) return reject(why);

  board = r.board;
  memset(&ply_stack[0], 0, sizeof(PlyState));
  ply_stack[0].side_to_move = r.side;
  ply_stack[0].castling_rights = chess960_mode ? r.rights : possible_rights(r.board, r.rights);
  set_castling(r.castling);
  ply_stack[0].ep_target = r.ep;
  compute_root_state();
  root_move_number = r.move_number;
  return true;
}

void count_game_move(int mover) {
  if (mover == BLACK) ++root_move_number;
}

// ---- FEN writing ----

void position_to_fen(char* buf, size_t size) {
  if (!buf || size == 0) return;
  static const char letters[] = "..PpNnBbBbRrQqKk";
  char out[128];
  size_t n = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = board.squares[make_square(file, rank)];
      if (code < 2 || code > 15) {
        ++empty;
        continue;
      }
      if (empty) out[n++] = char('0' + empty);
      empty = 0;
      out[n++] = letters[code];
    }
    if (empty) out[n++] = char('0' + empty);
    if (rank) out[n++] = '/';
  }
  const PlyState& st = *cur_state;
  out[n++] = ' ';
  out[n++] = st.side_to_move == BLACK ? 'b' : 'w';
  out[n++] = ' ';
  const size_t rights_start = n;
  if (chess960_mode) {
    // Shredder style: the file of each castling rook.
    for (const int i : {0, 2, 1, 3})
      if (st.castling_rights & (1 << i))
        out[n++] = char((castle_colour(i) == WHITE ? 'A' : 'a') + file_of(castling_setup.rook_from[i]));
  } else {
    if (st.castling_rights & CASTLE_WHITE_SHORT) out[n++] = 'K';
    if (st.castling_rights & CASTLE_WHITE_LONG) out[n++] = 'Q';
    if (st.castling_rights & CASTLE_BLACK_SHORT) out[n++] = 'k';
    if (st.castling_rights & CASTLE_BLACK_LONG) out[n++] = 'q';
  }
  if (n == rights_start) out[n++] = '-';
  out[n++] = ' ';
  if (st.ep_target) {
    out[n++] = char('a' + file_of(st.ep_target));
    out[n++] = char('1' + rank_of(st.ep_target));
  } else {
    out[n++] = '-';
  }
  snprintf(out + n, sizeof out - n, " %d %d", int(st.fifty_count), root_move_number);
  snprintf(buf, size, "%s", out);
}
