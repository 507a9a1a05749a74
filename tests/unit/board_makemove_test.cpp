/*
 * Checks make and unmake by comparing the state they update step by step with a fresh set-up of
 * the same position. A table of single moves is run as written and again mirrored for the other
 * side; random games then repeat the comparison after each move played. The tests work on the
 * engine's global board, ply stack and key history, which set_position overwrites, so results are
 * copied out before the reference is built. Moves have to be unmade in reverse order, with the
 * side and code they were made with. The last test damages one piece of state at a time and
 * expects the consistency check to fail.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "board/makemove.h"
#include "board_test_env.h"
#include "eval/material.h"

namespace {

// Here and in unmake, us is the side that plays the move. After make, side_to_move already names
// the opponent, so callers keep us from before the move.
void make(int us, Move m) { us == WHITE ? make_move_white(m) : make_move_black(m); }
void unmake(int us, Move m) { us == WHITE ? unmake_move_white(m) : unmake_move_black(m); }

// The same position seen from the other side: ranks turned, colours swapped.
std::string mirror_fen(const std::string& fen) {
  std::string placement = fen.substr(0, fen.find(' ')), rest = fen.substr(fen.find(' ') + 1);
  std::vector<std::string> ranks;
  size_t start = 0;
  // A rank is stored when the slash behind it is found. The last rank has no slash, so it is added
  // after the loop.
  for (size_t slash; (slash = placement.find('/', start)) != std::string::npos; start = slash + 1)
    ranks.push_back(placement.substr(start, slash - start));
  ranks.push_back(placement.substr(start));
  std::string out;
  // Ranks are written last to first while the files keep their order. The test i-- > 0 lets an
  // unsigned index reach 0 and stop there.
  for (size_t i = ranks.size(); i-- > 0;) {
    // Swapping the case swaps the colours. Digits for empty squares come through toupper
    // unchanged.
    for (char c : ranks[i]) out += char(isupper(c) ? tolower(c) : toupper(c));
    if (i) out += '/';
  }
  // The widths given to sscanf are one less than the buffers, leaving room for the closing zero.
  char side[4] = {}, castle[8] = {}, ep[4] = {};
  sscanf(rest.c_str(), "%3s %7s %3s", side, castle, ep);
  out += side[0] == 'w' ? " b " : " w ";
  std::string rights;
  // Black's letters are looked up first so that, once swapped, the result comes out in KQkq order:
  // "KQ" gives "kq", and "Qk" gives "Kq".
  for (char want : {'k', 'q', 'K', 'Q'})
    if (strchr(castle, want)) rights += char(isupper(want) ? tolower(want) : toupper(want));
  out += rights.empty() ? "-" : rights;
  out += ' ';
  // The file stays and the rank is reflected: for d6, '1' + '8' - '6' is '3', giving d3.
  out += ep[0] == '-' ? std::string("-") : std::string{ep[0], char('1' + '8' - ep[1])};
  // The counters are not carried over. The result ends in 0 1, which also meets run_case's need
  // for a fifty-move count starting at zero.
  return out + " 0 1";
}

Move mirror_move(Move m) {
  // XOR with 56 flips the three rank bits and leaves the file: e2 is 12 and becomes 52, which is
  // e7.
  const int to = move_to(m) ^ 56, from = move_from(m) ^ 56;
  // The flag sits in the top four bits. Only the bishop promotions need changing: a8 is light but
  // its mirror a1 is dark, so MOVE_PROMO_LB becomes MOVE_PROMO_DB.
  Move flag = Move(m & 0xF000);
  // Turning the board changes the colour of every square.
  if (flag == MOVE_PROMO_LB || flag == MOVE_PROMO_DB) flag = is_light_square(to) ? MOVE_PROMO_LB : MOVE_PROMO_DB;
  return make_move_code(from, to, flag);
}

struct MoveCase {
  const char* what;
  const char* fen;  // white to move
  const char* from;
  const char* to;
  // Zero for plain moves, captures and double pushes. Castling, en passant and promotions need
  // their own code.
  Move flag;
};

// The rows about "the flag" concern UNUSUAL_MATERIAL in the material index. Here it is only
// compared with a fresh set-up; RightsAndFlagsOfTelltaleMoves states the expected values outright.
const MoveCase move_cases[] = {
    {"knight quiet", START_FEN, "g1", "f3", 0},
    {"pawn single push", START_FEN, "d2", "d3", 0},
    {"double push, no capturer", START_FEN, "e2", "e4", 0},
    {"double push beside an enemy pawn", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2", "e4", 0},
    {"double push beside a pawn on the f-file", "4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "e2", "e4", 0},
    {"pawn captures pawn", "4k3/8/8/4p3/3P4/8/8/4K3 w - - 0 1", "d4", "e5", 0},
    {"knight captures queen", "4k3/8/8/3q4/8/4N3/8/4K3 w - - 0 1", "e3", "d5", 0},
    {"queen captures rook, rays reopen", "r3k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1", "a8", 0},
    {"bishop quiet, uncovers rook and queen", "4k3/8/8/8/8/8/1Q6/R1B1K3 w - - 0 1", "c1", "h6", 0},
    {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", MOVE_EP},
    {"en passant opens a rank for queen and rook", "4k3/8/8/q2pP2R/8/8/8/5K2 w - d6 0 1", "e5", "d6", MOVE_EP},
    {"promotion to queen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", MOVE_PROMO_Q},
    {"promotion to rook", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", MOVE_PROMO_R},
    {"promotion to knight", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", MOVE_PROMO_N},
    {"promotion to light bishop", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", MOVE_PROMO_LB},
    {"promotion to dark bishop", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7", "b8", MOVE_PROMO_DB},
    {"capture-promotion to queen", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "b8", MOVE_PROMO_Q},
    {"capture-promotion to rook", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "b8", MOVE_PROMO_R},
    {"capture-promotion to knight", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "b8", MOVE_PROMO_N},
    {"capture-promotion to dark bishop", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "b8", MOVE_PROMO_DB},
    {"capture-promotion to light bishop", "4k1n1/7P/8/8/8/8/8/4K3 w - - 0 1", "h7", "g8", MOVE_PROMO_LB},
    {"promotion takes a rook and its right", "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", "b7", "a8", MOVE_PROMO_Q},
    {"short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "g1", MOVE_CASTLE},
    {"long castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "c1", MOVE_CASTLE},
    {"castling beside a queen", "r3k2r/8/8/8/8/8/5Q2/R3K2R w KQkq - 0 1", "e1", "g1", MOVE_CASTLE},
    {"king move drops both rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "f1", 0},
    {"h-rook move drops the short right", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h5", 0},
    {"rook takes a8, both lose a right", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a8", 0},
    {"king captures", "4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1", "e2", 0},
    {"capture drops an en-passant chance", "4k3/8/8/3pP3/8/8/7r/R3K3 w - d6 0 1", "a1", "a8", 0},
    {"third knight sets the flag", "4k3/P7/8/8/8/8/8/NN2K3 w - - 0 1", "a7", "a8", MOVE_PROMO_N},
    {"second light bishop sets the flag", "4k3/P7/8/8/8/8/8/4KB2 w - - 0 1", "a7", "a8", MOVE_PROMO_LB},
    {"dark bishop beside a light one: no flag", "4k3/P7/8/8/8/8/8/4KB2 w - - 0 1", "a7", "a8", MOVE_PROMO_Q},
    {"third rook sets the flag", "4k3/P7/8/8/8/8/8/1R1RK3 w - - 0 1", "a7", "a8", MOVE_PROMO_R},
    {"third queen sets the flag", "4k3/P7/8/8/8/8/8/1Q1QK3 w - - 0 1", "a7", "a8", MOVE_PROMO_Q},
    {"taking a third knight clears the flag", "4k3/8/8/8/8/8/r7/NNN1K3 b - - 0 1", "a2", "a1", 0},
    {"two dark bishops stay flagged", "4k3/8/8/8/8/8/7r/B1B1K2N b - - 0 1", "h2", "h1", 0},
    {"taking a pawn keeps the flag", "4k3/8/8/8/8/8/P6r/NNN1K3 b - - 0 1", "h2", "a2", 0},
};

// Compares raw bytes, so the bitboards and the square array both count.
bool same_board(const Board& a, const Board& b) { return memcmp(&a, &b, sizeof(Board)) == 0; }

// Fields that make_move writes incrementally, against the from-scratch
// set-up of the resulting position's FEN.
void expect_matches_setup(const PlyState& made, const Board& made_board, const std::string& fen,
                          const std::string& what) {
  // This overwrites board and ply_stack[0], so made and made_board must be copies and not
  // references into the live state. A failed ASSERT leaves only this function; the caller carries
  // on.
  ASSERT_TRUE(set_position(fen.c_str())) << what << ": " << fen;
  const PlyState& ref = ply_stack[0];
  EXPECT_TRUE(same_board(board, made_board)) << what;
  EXPECT_EQ(made.hash_key, ref.hash_key) << what;
  EXPECT_EQ(made.pawn_king_key, ref.pawn_king_key) << what;
  EXPECT_EQ(made.material_index, ref.material_index) << what;
  EXPECT_EQ(made.pst_score, ref.pst_score) << what;
  EXPECT_EQ(made.castling_rights, ref.castling_rights) << what;
  EXPECT_EQ(made.ep_target, ref.ep_target) << what;
  EXPECT_EQ(made.side_to_move, ref.side_to_move) << what;
  // Only squares that now hold a slider are compared. What the array keeps for other squares does
  // not matter here.
  for (int s = 0; s < 64; ++s)
    if (is_slider(board.squares[s])) {
      EXPECT_EQ(made.slider_attacks[s], ref.slider_attacks[s]) << what << " square " << s;
    }
}

// Needs a FEN with a fifty-move count of 0, since the count expected after a quiet move is exactly
// 1.
void run_case(const std::string& what, const std::string& fen, Move move) {
  ASSERT_TRUE(set_position(fen.c_str())) << what << ": " << fen;
  const int us = ply_stack[0].side_to_move;
  const Board before = board;
  const uint64_t nodes = node_count;
  const int from = move_from(move), to = move_to(move);
  // For en passant the target square is empty, so captured is expected to be 0 even though a pawn
  // disappears.
  const int victim = board.squares[to];
  // Read before the move, so for a promotion moved_piece is expected to be the pawn and not the
  // new piece.
  const int mover = board.squares[from];

  make(us, move);
  ASSERT_EQ(cur_state, &ply_stack[1]) << what;
  EXPECT_EQ(key_count, 1);
  EXPECT_EQ(node_count, nodes + 1);
  // Entry 0 belongs to the starting position, so the first move's key goes into entry 1.
  EXPECT_EQ(key_history[1], cur_state->hash_key);
  EXPECT_EQ(cur_state->last_move, move);
  EXPECT_EQ(cur_state->captured, victim) << what;
  EXPECT_EQ(cur_state->moved_piece, mover) << what;
  // Captures, pawn moves and castling restart the count. En passant has no victim here but is
  // covered by the pawn test. MOVE_CASTLE is shifted down because move_flag returns the top four
  // bits as a small number.
  const bool resets = victim || mover == WHITE_PAWN + us || move_flag(move) == (MOVE_CASTLE >> 12);
  EXPECT_EQ(cur_state->fifty_count, resets ? 0 : 1) << what;
  // A promotion's flag is the white piece code, and the lowest bit of a code is the colour, so OR
  // with us gives the piece of the moving side.
  if (is_promotion(move)) {
    EXPECT_EQ(board.squares[to], (move >> 12) | us) << what;
  }
  // The copies and the FEN must be taken before unmake, which steps cur_state back and restores
  // the old board.
  const PlyState made = *cur_state;
  const Board made_board = board;
  const std::string next_fen = current_fen();

  unmake(us, move);
  EXPECT_TRUE(same_board(board, before)) << what << ": unmake did not restore the board";
  EXPECT_EQ(cur_state, &ply_stack[0]);
  EXPECT_EQ(key_count, 0);

  expect_matches_setup(made, made_board, next_fen, what);
}

TEST(MakeMove, EveryMoveKind) {
  for (const MoveCase& c : move_cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    // Some rows have black to move, so the side is read from the position. This set-up serves only
    // the label; run_case makes its own.
    const bool white = ply_stack[0].side_to_move == WHITE;
    const Move m = make_move_code(sq(c.from), sq(c.to), c.flag);
    run_case(std::string(c.what) + (white ? " (white)" : " (black)"), c.fen, m);
  }
}

// White and black have separate make and unmake functions, so a row that fails only here points to
// the other colour's function.
TEST(MakeMove, EveryMoveKindMirrored) {
  for (const MoveCase& c : move_cases) {
    const std::string fen = mirror_fen(c.fen);
    const Move m = mirror_move(make_move_code(sq(c.from), sq(c.to), c.flag));
    run_case(std::string(c.what) + " (mirrored)", fen, m);
  }
}

// The expected values are written out, so a mistake shared by make_move and set_position, which
// run_case could not see, still shows up.
TEST(MakeMove, RightsAndFlagsOfTelltaleMoves) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    Move flag;
    int rights;
    bool unusual;
  };
  // The rook taking a8 from a1 ends both long rights: white's rook has left and black's is gone. A
  // second light bishop sets the material flag, while taking one of three knights clears it. The
  // bishops on a1 and c1 are both dark, so losing the knight on h1 leaves their flag set.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1", "h5", 0, 15 & ~CASTLE_WHITE_SHORT, false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a8", 0, CASTLE_WHITE_SHORT | CASTLE_BLACK_SHORT, false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "e2", 0, CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG, false},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "c8", MOVE_CASTLE, CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG, false},
      {"4k3/P7/8/8/8/8/8/NN2K3 w - - 0 1", "a7", "a8", MOVE_PROMO_N, 0, true},
      {"4k3/P7/8/8/8/8/8/4KB2 w - - 0 1", "a7", "a8", MOVE_PROMO_LB, 0, true},
      {"4k3/P7/8/8/8/8/8/4KB2 w - - 0 1", "a7", "a8", MOVE_PROMO_R, 0, false},
      {"4k3/8/8/8/8/8/r7/NNN1K3 b - - 0 1", "a2", "a1", 0, 0, false},
      {"4k3/8/8/8/8/8/7r/B1B1K2N b - - 0 1", "h2", "h1", 0, 0, true},
      {"4k3/8/8/8/8/8/P6r/NNN1K3 b - - 0 1", "h2", "a2", 0, 0, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    const int us = ply_stack[0].side_to_move;
    const Move m = make_move_code(sq(c.from), sq(c.to), c.flag);
    make(us, m);
    EXPECT_EQ(cur_state->castling_rights, c.rights) << c.fen << " " << c.from << c.to;
    EXPECT_EQ((cur_state->material_index & UNUSUAL_MATERIAL) != 0, c.unusual) << c.fen << " " << c.from << c.to;
    unmake(us, m);
  }
}

TEST(MakeMove, KeyDoesNotDependOnThePath) {
  ASSERT_TRUE(set_position(START_FEN));
  const uint64_t start = cur_state->hash_key, start_pawns = cur_state->pawn_king_key;
  // Both knights go out and come home. Four half-moves give white the turn again and no right is
  // lost, so the full key must match the start.
  const Move line[] = {make_move_code(G1, F3), make_move_code(G8, F6), make_move_code(F3, G1), make_move_code(F6, G8)};
  // Even steps are white's and odd ones black's, so i & 1 is the side.
  for (int i = 0; i < 4; ++i) make(i & 1, line[i]);
  EXPECT_EQ(cur_state->hash_key, start);
  EXPECT_EQ(cur_state->pawn_king_key, start_pawns);
  EXPECT_EQ(key_history[4], start);
  EXPECT_EQ(cur_state->fifty_count, 4);
  for (int i = 3; i >= 0; --i) unmake(i & 1, line[i]);
  EXPECT_EQ(cur_state, &ply_stack[0]);
}

TEST(MakeMove, EnPassantKeyComesAndGoes) {
  ASSERT_TRUE(set_position(START_FEN));
  make_move_white(make_move_code(E2, E4));
  EXPECT_EQ(cur_state->ep_target, 0) << "no black pawn can take on e3";
  ASSERT_TRUE(set_position(START_FEN));
  // White's pawn reaches e5 before black plays f7-f5, so this double push can be taken and
  // ep_target becomes f6.
  const Move line[] = {make_move_code(E2, E4), make_move_code(D7, D5), make_move_code(E4, E5), make_move_code(F7, F5)};
  for (int i = 0; i < 4; ++i) make(i & 1, line[i]);
  EXPECT_EQ(cur_state->ep_target, F6);
  const uint64_t with_ep = cur_state->hash_key;
  const std::string fen = current_fen();
  EXPECT_EQ(fen, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1");
  make_move_white(make_move_code(B1, C3));
  EXPECT_EQ(cur_state->ep_target, 0);
  // XOR of the two keys leaves just what changed: the f-file en-passant key (F6 & 7 is 5), the
  // side to move, and the knight leaving b1 and arriving on c3.
  EXPECT_EQ(cur_state->hash_key ^ with_ep,
            ep_keys[F6 & 7] ^ side_key ^ piece_keys[WHITE_KNIGHT][B1] ^ piece_keys[WHITE_KNIGHT][C3])
      << "the en-passant part leaves the key with the reply";
}

// ---- random games: every step checked against a fresh set-up ----

// A plain pseudo-legal generator from the ray walkers, independent of the
// engine's own generators.
std::vector<Move> pseudo_moves() {
  // The moves may leave the mover's own king attacked; the caller has to make each one and test
  // for that.
  std::vector<Move> out;
  const int us = cur_state->side_to_move, them = us ^ 1;
  const Bitboard own = board.bitboards[us], enemy = board.bitboards[them], occ = own | enemy;
  auto add_pawn = [&](int from, int to) {
    if (rank_of(to) == 0 || rank_of(to) == 7) {
      for (Move f : {MOVE_PROMO_Q, MOVE_PROMO_R, MOVE_PROMO_N}) out.push_back(make_move_code(from, to, f));
      // Just one of the two bishop codes fits a promotion square, chosen by its colour, so a
      // promoting pawn gets four moves.
      out.push_back(make_move_code(from, to, is_light_square(to) ? MOVE_PROMO_LB : MOVE_PROMO_DB));
    } else {
      out.push_back(make_move_code(from, to));
    }
  };
  for (int from = 0; from < 64; ++from) {
    const int code = board.squares[from];
    if (!code || colour_of(code) != us) continue;
    Bitboard targets = 0;
    // Clearing the lowest bit turns a black piece code into the white one, so one case serves both
    // colours.
    switch (code & ~1) {
      case WHITE_PAWN: {
        const int step = us == WHITE ? 8 : -8;
        const int one = from + step;
        // The double push is tried only inside this test, because a pawn cannot jump over a
        // blocked square.
        if (!(occ & square_bb(one))) {
          add_pawn(from, one);
          const bool home = rank_of(from) == (us == WHITE ? 1 : 6);
          if (home && !(occ & square_bb(one + step))) out.push_back(make_move_code(from, one + step));
        }
        for (Bitboard a = pawn_attacks[us][from] & enemy; a;) add_pawn(from, pop_lsb(a));
        // Zero means no en-passant chance; it is also a1, which can never be such a target.
        if (cur_state->ep_target && (pawn_attacks[us][from] & square_bb(cur_state->ep_target)))
          out.push_back(make_move_code(from, cur_state->ep_target, MOVE_EP));
        // Pawn moves are already stored, so this goes to the next square and skips the shared
        // target loop below.
        continue;
      }
      case WHITE_KNIGHT: targets = knight_attacks[from]; break;
      case WHITE_LIGHT_BISHOP:
      case WHITE_DARK_BISHOP: targets = ray_bishop_attacks(from, occ); break;
      case WHITE_ROOK: targets = ray_rook_attacks(from, occ); break;
      case WHITE_QUEEN: targets = ray_bishop_attacks(from, occ) | ray_rook_attacks(from, occ); break;
      case WHITE_KING: targets = king_attacks[from]; break;
    }
    for (Bitboard t = targets & ~own; t;) out.push_back(make_move_code(from, pop_lsb(t)));
  }
  const int king = king_square(us), base = us == WHITE ? 0 : 56;
  const int rights = cur_state->castling_rights;
  const int short_bit = us == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  const int long_bit = us == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
  // Castling out of check is ruled out here. Only the square the king crosses is tested for attack
  // below; an attacked target square is left to the caller's king test after the move.
  if (!square_attacked_by(king, them, occ)) {
    if ((rights & short_bit) && !(occ & square_bb(base + 5)) && !(occ & square_bb(base + 6)) &&
        !square_attacked_by(base + 5, them, occ))
      out.push_back(make_move_code(king, base + 6, MOVE_CASTLE));
    // The squares on files b, c and d must be empty, but b may be attacked since the king does not
    // cross it.
    if ((rights & long_bit) && !(occ & (square_bb(base + 1) | square_bb(base + 2) | square_bb(base + 3))) &&
        !square_attacked_by(base + 3, them, occ))
      out.push_back(make_move_code(king, base + 2, MOVE_CASTLE));
  }
  return out;
}

// Holds the whole stack and key history, because a reference set-up in mid-game overwrites entries
// that later unmakes still need.
struct Saved {
  Board board;
  PlyState stack[MAX_PLY];
  uint64_t keys[KEY_HISTORY_SIZE];
  int32_t count;
  int ply;
};

void save(Saved& s) {
  s.board = board;
  memcpy(s.stack, ply_stack, sizeof ply_stack);
  memcpy(s.keys, key_history, sizeof key_history);
  s.count = key_count;
  // The position in the stack is kept as an index, and restore turns it back into the cur_state
  // pointer.
  s.ply = ply();
}
void restore(const Saved& s) {
  board = s.board;
  memcpy(ply_stack, s.stack, sizeof ply_stack);
  memcpy(key_history, s.keys, sizeof key_history);
  key_count = s.count;
  cur_state = ply_stack + s.ply;
}

TEST(MakeMove, RandomGamesStayConsistent) {
  const char* starts[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
  };
  // The fixed seed makes a failure repeatable with the same standard library; another library's
  // shuffle may play different games.
  std::mt19937 rng(2024);
  // Kept on the heap and reused, as a full copy of both histories is large for a stack frame.
  auto saved = std::make_unique<Saved>();
  int checked = 0;
  for (const char* start : starts) {
    for (int game = 0; game < 6; ++game) {
      ASSERT_TRUE(set_position(start));
      const Board start_board = board;
      std::vector<std::pair<int, Move>> played;
      std::vector<Board> boards;
      // The moves stay on the ply stack until the game is unwound, so this limit must fit within
      // MAX_PLY and the key history.
      for (int step = 0; step < 100; ++step) {
        std::vector<Move> moves = pseudo_moves();
        std::shuffle(moves.begin(), moves.end(), rng);
        const int us = cur_state->side_to_move;
        bool moved = false;
        for (Move m : moves) {
          const Board before = board;
          make(us, m);
          // Takes the first shuffled move that does not leave the mover's king attacked. Rejected
          // moves are unmade and compared too, which also tests unmake on illegal moves.
          if (square_attacked_by(king_square(us), us ^ 1, occupancy())) {
            unmake(us, m);
            ASSERT_TRUE(same_board(board, before));
            continue;
          }
          // boards[i] is the board before played[i], the pairing the unwinding loop relies on.
          boards.push_back(before);
          played.emplace_back(us, m);
          moved = true;
          break;
        }
        if (!moved) break;  // mate or stalemate
        ASSERT_TRUE(position_is_consistent()) << current_fen();
        // Compare with a set-up of the same position, then put the game back.
        const PlyState made = *cur_state;
        const Board made_board = board;
        const std::string fen = current_fen();
        save(*saved);
        expect_matches_setup(made, made_board, fen, fen);
        restore(*saved);
        ++checked;
        // An ASSERT inside expect_matches_setup ends only that helper, so the test has to stop
        // itself after the first mismatch.
        if (HasFailure()) return;
      }
      for (size_t i = played.size(); i-- > 0;) {
        unmake(played[i].first, played[i].second);
        ASSERT_TRUE(same_board(board, boards[i])) << "unmake of ply " << i;
      }
      EXPECT_TRUE(same_board(board, start_board));
      EXPECT_EQ(cur_state, &ply_stack[0]);
      EXPECT_EQ(key_count, 0);
    }
  }
  // Six starts, six games and at most 100 moves allow 3600 checks. The lower bound catches games
  // that end too early to test much.
  EXPECT_GT(checked, 1000);
}

// The debug builds' check after make and unmake sees each kind of damage.
TEST(PositionCheck, FindsEachKindOfDamage) {
  struct Damage {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and work on the
    // globals.
    void (*apply)();
  };
  const Damage cases[] = {
      {"a bitboard bit", [] { board.bitboards[WHITE_KNIGHT] ^= square_bb(A4); }},
      {"a square without its bitboard", [] { board.squares[A4] = WHITE_ROOK; }},
      {"a colour set", [] { board.bitboards[BLACK] ^= square_bb(E8); }},
      {"a second king",
       [] {
         // The square array, piece set and colour set are changed together, so they still agree
         // with one another although there are two white kings.
         board.squares[A4] = WHITE_KING;
         board.bitboards[WHITE_KING] |= square_bb(A4);
         board.bitboards[WHITE] |= square_bb(A4);
       }},
      {"the hash key",
       [] {
         // The history entry is changed along with the key so that the two still match; the next
         // row damages the history alone.
         cur_state->hash_key ^= 1;
         key_history[key_count] ^= 1;
       }},
      {"the key history", [] { key_history[key_count] ^= 1; }},
      {"the pawn-king key", [] { cur_state->pawn_king_key ^= 1; }},
      {"the material index", [] { cur_state->material_index += material_weight[WHITE_KNIGHT]; }},
      {"the piece-square sum", [] { cur_state->pst_score += pack(1, 0); }},
      {"a slider set", [] { cur_state->slider_attacks[F1] ^= square_bb(A6); }},
  };
  ASSERT_TRUE(set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
  // The undamaged position must pass after both make and unmake, or the failures expected below
  // would prove nothing.
  make_move_white(make_move_code(F1, C4));
  ASSERT_TRUE(position_is_consistent());
  unmake_move_white(make_move_code(F1, C4));
  ASSERT_TRUE(position_is_consistent());
  for (const Damage& d : cases) {
    // A fresh set-up removes the previous row's damage, so each failure comes from one change.
    ASSERT_TRUE(set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
    d.apply();
    EXPECT_FALSE(position_is_consistent()) << d.what;
  }
}

}  // namespace
