// Move text, score text and the "position" command.
#include <gtest/gtest.h>

#include <string>

#include "board_test_env.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "uci/output.h"
#include "uci/position.h"

namespace {

// Checks the conversion of moves and scores to text, the legality test, and the position command
// built on them. Most tests are tables of cases that set up a FEN or run a whole command line,
// then compare the printed reply, the board or the hash key. The command tests also expect
// cur_state to be back at the bottom of ply_stack, however many moves were played.
struct MoveTextCase {
  const char* fen;
  const char* text;
  Move move;
};

// Flags come from the board: castling, en passant and the colour of a
// promoted bishop's square.
const MoveTextCase MOVE_TEXT_CASES[] = {
    {START_FEN, "e2e4", make_move_code(E2, E4)},
    {START_FEN, "g1f3", make_move_code(G1, F3)},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", make_move_code(E1, G1, MOVE_CASTLE)},
    {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", make_move_code(E1, C1, MOVE_CASTLE)},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1f1", make_move_code(E1, F1)},
    {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", make_move_code(E8, C8, MOVE_CASTLE)},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", make_move_code(E5, F6, MOVE_EP)},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5e6", make_move_code(E5, E6)},
    {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", make_move_code(E7, E8, MOVE_PROMO_Q)},
    {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", make_move_code(E7, E8, MOVE_PROMO_R)},
    {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", make_move_code(E7, E8, MOVE_PROMO_N)},
    {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", make_move_code(E7, E8, MOVE_PROMO_LB)},
    {"k7/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7d8b", make_move_code(D7, D8, MOVE_PROMO_DB)},
    {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1q", make_move_code(A2, A1, MOVE_PROMO_Q)},
    {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1b", make_move_code(A2, A1, MOVE_PROMO_DB)},
};

class MoveText : public ::testing::TestWithParam<MoveTextCase> {};

TEST_P(MoveText, BothDirections) {
  const MoveTextCase& c = GetParam();
  ASSERT_TRUE(set_position(c.fen));
  // The text alone does not fix the code: e1g1 is a castling move only because a king stands on
  // e1. Going back, some of the difference is lost, as light and dark bishop promotions both print
  // as "b". e8 is a light square and d8 a dark one, hence the two codes.
  EXPECT_EQ(text_to_move(c.text), c.move) << c.text;
  char buf[8];
  move_to_text(c.move, buf);
  EXPECT_STREQ(buf, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveText, ::testing::ValuesIn(MOVE_TEXT_CASES));

struct ScoreCase {
  int score;
  const char* text;
};

// Scores beyond 30000 either way are mates, counted in moves from 32760. For 30001 the distance is
// 2759 plies, and (2759 + 1) / 2 = 1380 moves. 32759 and 32758 both round to mate in 1.
const ScoreCase SCORE_CASES[] = {
    {150, "cp 150"},       {0, "cp 0"},         {-75, "cp -75"},    {30000, "cp 30000"},
    {-30000, "cp -30000"}, {32759, "mate 1"},   {32757, "mate 2"},  {32758, "mate 1"},
    {-32758, "mate -1"},   {-32756, "mate -2"}, {-32760, "mate 0"}, {30001, "mate 1380"},
};

TEST(ScoreText, CentipawnsAndMates) {
  for (const ScoreCase& c : SCORE_CASES) {
    char buf[24];
    score_to_text(c.score, buf);
    EXPECT_STREQ(buf, c.text) << c.score;
  }
}

// Counts leaf positions by trying every from/to/flag code with
// is_legal_move, so the legality test is checked against known perft counts
// without the move generators.
uint64_t brute_perft(int depth) {
  // A legal move must pass with exactly one of these codes, or the count comes out too high. A
  // promotion passes with four: knight, rook, queen and the bishop that fits the square.
  static const Move flags[] = {
      0, MOVE_CASTLE, MOVE_EP, MOVE_PROMO_N, MOVE_PROMO_LB, MOVE_PROMO_DB, MOVE_PROMO_R, MOVE_PROMO_Q};
  // The result is dropped, so the call is there for the state it leaves behind. It runs once per
  // node, before the first legality test, and is not repeated after a move is taken back.
  evaluate();
  const int us = cur_state->side_to_move;
  uint64_t total = 0;
  // A copy, since pop_lsb empties it and make_move changes the board's own set during the loop.
  Bitboard own = board.bitboards[us];
  while (own) {
    const int from = pop_lsb(own);
    for (int to = 0; to < 64; to++)
      for (Move flag : flags) {
        const Move m = make_move_code(from, to, flag);
        if (!is_legal_move(m)) continue;
        // Legal moves at the last ply are counted without being played. depth must be at least 1,
        // because nothing ends the recursion from 0.
        if (depth == 1) {
          total++;
          continue;
        }
        if (us == WHITE)
          make_move<WHITE>(m);
        else
          make_move<BLACK>(m);
        total += brute_perft(depth - 1);
        if (us == WHITE)
          unmake_move<WHITE>(m);
        else
          unmake_move<BLACK>(m);
      }
  }
  return total;
}

struct PerftCase {
  const char* fen;
  int depth;
  uint64_t nodes;
};

// Between them the positions bring in castling, en passant, promotion, pins and checks. The two
// with 9467 nodes are the same position with colours swapped, so a rule that is wrong for one side
// only shows up as a difference.
const PerftCase PERFT_CASES[] = {
    {START_FEN, 3, 8902},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, 9467},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486},
};

TEST(LegalMove, MatchesPerftCounts) {
  for (const PerftCase& c : PERFT_CASES) {
    ASSERT_TRUE(set_position(c.fen));
    EXPECT_EQ(brute_perft(c.depth), c.nodes) << c.fen;
  }
}

// An empty result means that the command had nothing to complain about.
std::string run_position(const std::string& line) {
  ::testing::internal::CaptureStdout();
  parse_position(line.c_str());
  return ::testing::internal::GetCapturedStdout();
}

uint64_t key_after(const std::string& line) {
  run_position(line);
  return ply_stack[0].hash_key;
}

TEST(PositionCommand, StartposWordIsOptional) {
  const uint64_t with = key_after("position startpos moves e2e4 e7e5");
  const uint64_t without = key_after("position moves e2e4 e7e5");
  EXPECT_EQ(with, without);
  // The side to move is White again, so its own last move is e2e4 and not the e7e5 played after
  // it.
  EXPECT_EQ(own_last_move, make_move_code(E2, E4));
  EXPECT_EQ(cur_state, ply_stack);
  // Shows that the equal keys above are not equal for all input. This call also sets up the bare
  // start position that the next check needs.
  EXPECT_NE(with, key_after("position startpos"));
  EXPECT_EQ(own_last_move, 0);
}

TEST(PositionCommand, FenWithAndWithoutMoves) {
  const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  run_position(std::string("position fen ") + fen);
  EXPECT_EQ(current_fen().substr(0, 20), std::string(fen).substr(0, 20));
  run_position(std::string("position fen ") + fen + " moves e2e4 e8d7");
  EXPECT_EQ(board.squares[E4], WHITE_PAWN);
  EXPECT_EQ(board.squares[D7], BLACK_KING);
  EXPECT_EQ(cur_state->side_to_move, WHITE);
}

// Each row breaks one rule, such as a missing promotion letter, a castling right lost by moving
// the king, a rook covering a square the king crosses, or a pinned knight. Moves before the bad
// one stay played and those after it are dropped: in the first row e2e4 stands, its repeat is
// reported and d7d5 is not tried.
struct BadMoveCase {
  const char* line;
  const char* reported;    // text after "info string illegal move: "
  const char* fen_prefix;  // placement and side of the position that stays
};

// The list ends at the first move that is not legal where it is played.
const BadMoveCase BAD_MOVE_CASES[] = {
    {"position startpos moves e2e4 e2e4 d7d5", "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"},
    {"position startpos moves e2e5", "e2e5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"},
    {"position startpos moves e2e4 xyz e7e5", "xyz", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"},
    {"position startpos moves e2e4q", "e2e4q", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"},
    {"position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8", "e7e8", "k7/4P3/8/8/8/8/8/4K3 w"},
    {"position fen 4k3/8/8/8/8/8/8/R3K2R w - - 0 1 moves e1g1", "e1g1", "4k3/8/8/8/8/8/8/R3K2R w"},
    {"position fen 4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1 moves e1g1", "e1g1", "4k3/8/8/8/8/8/5r2/R3K2R w"},
    {"position fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1c1 e8e7 c1c2 e7e8 a1a8", "a1a8",
     "4k3/8/8/8/8/8/2K5/3R3R w"},
    {"position fen 4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1 moves e1c1", "e1c1", "4k3/8/8/8/8/8/3r4/R3K2R w"},
    {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3", "e2c3", "4k3/4r3/8/8/8/8/4N3/4K3 w"},
    {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1f1 e8f8 f1e1 f8e8 e1g1", "e1g1",
     "r3k2r/8/8/8/8/8/8/R3K2R w"},
};

TEST(PositionCommand, IllegalMoveEndsTheList) {
  for (const BadMoveCase& c : BAD_MOVE_CASES) {
    const std::string out = run_position(c.line);
    // The whole output is compared, so a second message about the rest of the list would fail too.
    EXPECT_EQ(out, std::string("info string illegal move: ") + c.reported + "\n") << c.line;
    EXPECT_EQ(current_fen().substr(0, std::string(c.fen_prefix).size()), c.fen_prefix) << c.line;
    EXPECT_EQ(cur_state, ply_stack);
  }
}

TEST(PositionCommand, LegalSpecialMovesAreAccepted) {
  EXPECT_EQ(run_position("position fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1c1 e8f7 h1h7"), "");
  EXPECT_EQ(board.squares[C1], WHITE_KING);
  EXPECT_EQ(board.squares[D1], WHITE_ROOK);
  EXPECT_EQ(board.squares[H7], WHITE_ROOK);
  EXPECT_EQ(run_position("position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves e5f6"), "");
  // The captured pawn stood on f5, beside the capturing pawn and not on its target square.
  EXPECT_EQ(board.squares[F5], EMPTY);
  EXPECT_EQ(board.squares[F6], WHITE_PAWN);
  EXPECT_EQ(run_position("position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8n"), "");
  EXPECT_EQ(board.squares[E8], WHITE_KNIGHT);
}

TEST(PositionCommand, BadFenKeepsThePreviousPosition) {
  run_position("position startpos moves d2d4");
  const uint64_t before = ply_stack[0].hash_key;
  const std::string out = run_position("position fen rnbqkbnr/pppppppp/8/8 w KQkq - 0 1 moves e2e4");
  // Black is to move in the position that stays, so trying e2e4 there would print a second
  // message. The exact match shows that the move list is skipped.
  EXPECT_EQ(out, "info string invalid fen: fewer than eight ranks\n");
  EXPECT_EQ(ply_stack[0].hash_key, before);
}

// Knights shuffle for thousands of plies: the key history keeps only the
// keys since the last irreversible move and never runs past its end.
TEST(PositionCommand, LongGameFitsTheKeyHistory) {
  std::string line = "position startpos moves e2e4 e7e5";
  // 1200 rounds of four plies make 4800 reversible plies after the last pawn move.
  for (int i = 0; i < 1200; i++) line += " g1f3 g8f6 f3g1 f6g8";
  EXPECT_EQ(run_position(line), "");
  EXPECT_EQ(current_fen().substr(0, 49), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w");
  EXPECT_LE(key_count, int(cur_state->fifty_count));
  // key_history[key_count] holds the current key, so key_count itself has to be a valid index.
  EXPECT_LT(key_count, KEY_HISTORY_SIZE);
  EXPECT_EQ(key_history[key_count], cur_state->hash_key);
  // The position four plies back is the same one.
  ASSERT_GE(key_count, 4);
  EXPECT_EQ(key_history[key_count - 4], cur_state->hash_key);
  // Two plies back both knights were out on f3 and f6, so the key has to differ. This rules out a
  // history filled with a single key.
  EXPECT_NE(key_history[key_count - 2], cur_state->hash_key);
}

}  // namespace
