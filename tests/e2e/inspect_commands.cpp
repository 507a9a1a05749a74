// "d" and "eval": what a user typing at the engine sees of the position.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

struct Shown {
  std::vector<std::string> board;  // the 8 rank lines, rank 8 first
  std::string fen, key;
};

Shown show(EnginePipe& e, const std::string& position) {
  Shown s;
  e.send(position);
  e.send("d");
  e.send("isready");
  std::vector<std::string> lines;
  EXPECT_TRUE(e.wait_for("readyok", START_MS, &lines)) << position;
  for (const std::string& l : lines) {
    if (starts_with(l, " | ")) s.board.push_back(l);
    if (starts_with(l, "Fen: ")) s.fen = l.substr(5);
    if (starts_with(l, "Key: ")) s.key = l.substr(5);
  }
  return s;
}

TEST(Display, ShowsTheBoardItsFenAndItsKey) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  const Shown start = show(e, "position startpos");
  ASSERT_EQ(start.board.size(), 8u);
  EXPECT_EQ(start.board[0], " | r | n | b | q | k | b | n | r | 8");
  EXPECT_EQ(start.board[4], " |   |   |   |   |   |   |   |   | 4");
  EXPECT_EQ(start.board[7], " | R | N | B | Q | K | B | N | R | 1");
  EXPECT_EQ(start.fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(start.key.size(), 16u) << start.key;

  const Shown moved = show(e, "position startpos moves e2e4 e7e5 g1f3");
  ASSERT_EQ(moved.board.size(), 8u);
  EXPECT_EQ(moved.board[4], " |   |   |   |   | P |   |   |   | 4");
  EXPECT_EQ(moved.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  // The key belongs to the position, not to the road to it.
  const Shown same = show(e, "position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  EXPECT_EQ(same.key, moved.key);
  EXPECT_NE(moved.key, start.key);
  EXPECT_NE(show(e, "position startpos moves e2e4 e7e5 g1f3 b8c6").key, moved.key);

  // The move number goes on from the FEN's and counts black's moves; the
  // halfmove clock starts at 0 whatever the FEN says.
  const struct {
    const char* position;
    const char* fen;
  } numbers[] = {
      {"position startpos moves e2e4 e7e5 g1f3 b8c6",
       "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"},
      {"position fen 4k3/8/8/8/8/8/8/4K2R b K - 7 40 moves e8d8 e1f1", "3k4/8/8/8/8/8/8/5K1R b - - 2 41"},
      {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 7 40", "4k3/8/8/8/8/8/8/4K2R w K - 0 40"},
      {"position fen 4k3/8/8/8/8/8/8/4K2R w K -", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
      {"position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 x", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
  };
  for (const auto& c : numbers) EXPECT_EQ(show(e, c.position).fen, c.fen) << c.position;
}

// Sends "eval" and returns what it printed, up to the readyok after it.
std::vector<std::string> evaluation(EnginePipe& e, const std::string& position) {
  e.send(position);
  e.send("eval");
  e.send("isready");
  std::vector<std::string> lines;
  EXPECT_TRUE(e.wait_for("readyok", START_MS, &lines));
  if (!lines.empty()) lines.pop_back();
  return lines;
}

TEST(Display, EvalShowsTheTermsOfBothSidesAndTheScore) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  const auto start = evaluation(e, "position startpos");
  for (const char* term : {" Squares", " Pawns", " Pieces", " King safety", " Passed pawns", " Threats"})
    EXPECT_NE(line_starting(start, term), "") << term;
  EXPECT_EQ(line_starting(start, "Evaluation:"), "Evaluation: 0 (white's view), 0 for white to move");
  EXPECT_EQ(line_starting(start, "Scale:"), "Scale: white 15, black 15 (of 15)");

  // A queen up: white's view and the side to move's view differ in sign.
  const auto up = evaluation(e, "position fen 4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
  const std::string line = line_starting(up, "Evaluation: ");
  int white = 0, mover = 0;
  ASSERT_EQ(sscanf(line.c_str(), "Evaluation: %d (white's view), %d for black to move", &white, &mover), 2) << line;
  EXPECT_GT(white, 500);
  EXPECT_EQ(mover, -white);
  EXPECT_NE(line_starting(up, "Material "), "Material 0");
}

// Neither may touch the position a search is working on: while one runs
// they are not answered.
TEST(Display, NotAnsweredDuringASearch) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos");
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info depth", START_MS));
  e.send("d");
  e.send("eval");
  e.send("isready");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
  for (const std::string& l : seen) {
    EXPECT_FALSE(starts_with(l, "Fen:")) << l;
    EXPECT_FALSE(starts_with(l, "Evaluation:")) << l;
  }
  e.send("stop");
  EXPECT_TRUE(e.wait_for("bestmove", START_MS));
}

}  // namespace
