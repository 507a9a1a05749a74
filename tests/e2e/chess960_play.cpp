// Chess960 through the engine binary: castling read and written as the king
// taking its own rook, a search from every one of the 960 start positions,
// and random self-play whose every move perft's own move list must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

constexpr int REPLY_MS = 20000;

// Back rank of start position n (0..959) in the usual numbering: 518 is RNBQKBNR.
std::string back_rank(int n) {
  std::string r(8, ' ');
  r[2 * (n % 4) + 1] = 'B';
  n /= 4;
  r[2 * (n % 4)] = 'B';
  n /= 4;
  auto place = [&](char piece, int nth) {
    for (int f = 0; f < 8; f++)
      if (r[f] == ' ' && nth-- == 0) {
        r[f] = piece;
        return;
      }
  };
  place('Q', n % 6);
  n /= 6;
  static const int KNIGHTS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  place('N', KNIGHTS[n][1]);
  place('N', KNIGHTS[n][0]);
  place('R', 0);
  place('K', 0);
  place('R', 0);
  return r;
}

// Shredder castling field: the rook files.
std::string start_fen(int n) {
  const std::string r = back_rank(n);
  std::string lower = r;
  for (char& c : lower) c = char(c - 'A' + 'a');
  const char a = char('a' + r.find('R')), h = char('a' + r.rfind('R'));
  return lower + "/pppppppp/8/8/8/8/PPPPPPPP/" + r + " w " + char(h - 32) + char(a - 32) + h + a + " - 0 1";
}

class Chess960Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.start(VORN_ENGINE, "", 2));
    engine.send("uci");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("uciok", REPLY_MS, &seen));
    declared = std::count(seen.begin(), seen.end(), "option name UCI_Chess960 type check default false") == 1;
    engine.send("setoption name UCI_Chess960 value true");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", REPLY_MS));
  }
  void TearDown() override {
    engine.send("quit");
    int status;
    engine.wait_exit(5000, &status);
  }

  // Root moves that "perft 1" lists for the position.
  std::set<std::string> perft_moves(const std::string& position) {
    engine.send(position);
    engine.send("perft 1");
    std::vector<std::string> seen;
    std::set<std::string> moves;
    if (!engine.wait_for("Nodes searched: ", REPLY_MS, &seen)) {
      ADD_FAILURE() << "no perft answer: " << position;
      return moves;
    }
    for (const std::string& line : seen)
      if (const size_t colon = line.find(": "); colon != std::string::npos && !starts_with(line, "Nodes"))
        moves.insert(line.substr(0, colon));
    return moves;
  }

  // The bestmove and the last PV the search printed.
  std::pair<std::string, std::string> search(const std::string& position, const std::string& go) {
    engine.send(position);
    engine.send(go);
    std::vector<std::string> seen;
    if (!engine.wait_for("bestmove ", 60000, &seen)) {
      ADD_FAILURE() << "no bestmove: " << position;
      return {};
    }
    std::string pv;
    for (const std::string& line : seen)
      if (const size_t p = line.find(" pv "); p != std::string::npos) pv = line.substr(p + 4);
    std::string word, best;
    std::istringstream(seen.back()) >> word >> best;
    return {best, pv};
  }

  EnginePipe engine;
  bool declared = false;
};

TEST_F(Chess960Engine, CastlingTextInAndOut) {
  EXPECT_TRUE(declared);
  // King b1, rook a1: long castling is b1a1, and after it the king stands on c1.
  const std::string fen = "position fen rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1";
  const std::set<std::string> moves = perft_moves(fen);
  EXPECT_TRUE(moves.count("b1a1") && moves.count("b1h1")) << "castling as king takes rook";
  EXPECT_FALSE(moves.count("b1g1"));  // b1c1 is the plain king step
  const auto [best, pv] = search(fen, "go depth 8 searchmoves b1a1");
  EXPECT_EQ(best, "b1a1");
  EXPECT_EQ(pv.substr(0, 4), "b1a1");
  // Both sides castle by moves of the list; perft sees the kings on c1 and g8.
  const std::set<std::string> after = perft_moves(fen + " moves b1a1 b8h8");
  EXPECT_TRUE(after.count("c1b1") && after.count("d1e1")) << "king on c1, rook on d1";
  EXPECT_FALSE(after.count("b1a1"));
  // "d" shows Shredder castling fields, also for a position given in X-FEN.
  engine.send("position fen rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1 moves b1a1");
  engine.send("d");
  std::vector<std::string> shown;
  ASSERT_TRUE(engine.wait_for("Fen: ", REPLY_MS, &shown));
  EXPECT_EQ(shown.back(), "Fen: rk5r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b ha - 0 1");
  // The standard start in Chess960 mode: e1h1 is castling.
  const std::set<std::string> open = perft_moves("position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
  EXPECT_TRUE(open.count("e1h1") && open.count("e1a1"));
  EXPECT_FALSE(open.count("e1g1"));
  // With the option off, the same position castles as e1g1 again.
  engine.send("setoption name UCI_Chess960 value false");
  const std::set<std::string> standard = perft_moves("position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
  EXPECT_TRUE(standard.count("e1g1") && standard.count("e1c1"));
  EXPECT_FALSE(standard.count("e1h1"));
}

// A short search from every start position answers with a move perft lists.
TEST_F(Chess960Engine, EveryStartPositionGivesALegalMove) {
  std::set<std::string> ranks;
  for (int n = 0; n < 960; n++) {
    ranks.insert(back_rank(n));
    const std::string position = "position fen " + start_fen(n);
    const std::set<std::string> moves = perft_moves(position);
    ASSERT_EQ(moves.size(), n == 518 ? 20u : moves.size()) << position;
    const auto [best, pv] = search(position, "go depth 3");
    ASSERT_TRUE(moves.count(best)) << position << " bestmove " << best;
  }
  EXPECT_EQ(ranks.size(), 960u);
  EXPECT_EQ(back_rank(518), "RNBQKBNR");
}

// Random start positions, random openings, then the engine plays both sides
// (two processes, so split points carry the castling rules); every move it
// chooses must be in perft's list of the position.
TEST_F(Chess960Engine, SelfPlayMovesAreLegal) {
  engine.send("setoption name Threads value 2");
  engine.send("isready");
  ASSERT_TRUE(engine.wait_for("readyok", REPLY_MS));
  std::mt19937 rng(960);
  int castlings = 0, plies = 0;
  for (int game = 0; game < 6; game++) {
    const int n = int(rng() % 960);
    const std::string fen = start_fen(n), rank = back_rank(n);
    engine.send("ucinewgame");
    std::string moves;
    std::set<std::string> touched;  // squares a move came from or went to
    for (int ply = 0; ply < 80; ply++) {
      const std::string position = "position fen " + fen + (moves.empty() ? "" : " moves" + moves);
      const std::set<std::string> legal = perft_moves(position);
      if (legal.empty()) break;  // mate or stalemate
      std::string m;
      if (ply < 6) {
        auto it = legal.begin();
        std::advance(it, rng() % legal.size());
        m = *it;
      } else {
        m = search(position, "go depth 6").first;
        ASSERT_TRUE(legal.count(m)) << position << " bestmove " << m;
      }
      // The king from its start square onto one of its unmoved rooks: castling.
      const std::string from = m.substr(0, 2), to = m.substr(2, 2);
      const char back = ply % 2 ? '8' : '1';
      if (from[1] == back && to[1] == back && rank[from[0] - 'a'] == 'K' && rank[to[0] - 'a'] == 'R' &&
          !touched.count(from) && !touched.count(to))
        castlings++;
      touched.insert(from);
      touched.insert(to);
      moves += " " + m;
      plies++;
    }
  }
  EXPECT_GT(plies, 200);
  EXPECT_GT(castlings, 0) << "no game castled";
}

// The epd run reads Chess960 castling fields with the option on: every
// position of an op.epd made of published Chess960 positions is searched.
TEST_F(Chess960Engine, EpdRunReadsChess960Positions) {
  char tmpl[] = "/tmp/vorn_epd960_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ifstream in(std::string(VORN_DATA_DIR) + "/perft960.epd");
  std::ofstream out(dir + "/op.epd");
  std::string line;
  for (int i = 0; i < 6 && std::getline(in, line); i++) out << line.substr(0, line.find(" ;")) << "\n";
  out.close();
  EnginePipe e;
  ASSERT_TRUE(e.start(VORN_ENGINE, dir, 2));
  e.send("setoption name UCI_Chess960 value true");
  e.send("epd 4");
  std::vector<std::string> seen;
  EXPECT_TRUE(e.wait_for("Position 6: ", 60000, &seen));
  e.send("quit");
  int status;
  e.wait_exit(5000, &status);
  std::remove((dir + "/op.epd").c_str());
  rmdir(dir.c_str());
}

}  // namespace
