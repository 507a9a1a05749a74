// The "perft N" command of the engine binary: per-move lines that add up to
// the total, the total line, and a search that still works afterwards (perft
// leaves the position and the evaluation caches usable).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

struct PerftResult {
  std::vector<std::pair<std::string, unsigned long long>> moves;
  unsigned long long total = 0;
  bool complete = false;
};

PerftResult run(EnginePipe& e, const std::string& position, int depth) {
  PerftResult r;
  e.send(position);
  e.send("perft " + std::to_string(depth));
  std::vector<std::string> seen;
  if (!e.wait_for("Nodes searched: ", 20000, &seen)) return r;
  for (const std::string& line : seen) {
    if (starts_with(line, "Nodes searched: ")) {
      r.total = std::strtoull(line.c_str() + 16, nullptr, 10);
      r.complete = true;
    } else if (const size_t colon = line.find(": "); colon != std::string::npos) {
      r.moves.push_back({line.substr(0, colon), std::strtoull(line.c_str() + colon + 2, nullptr, 10)});
    }
  }
  return r;
}

class PerftCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.start());
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok", 10000));
    engine.send("setoption name Threads value 1");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", 10000));
  }
  void TearDown() override {
    engine.send("quit");
    int status;
    engine.wait_exit(5000, &status);
  }
  EnginePipe engine;
};

TEST_F(PerftCommand, CountsAndMoveLines) {
  const struct {
    const char* position;
    int depth;
    unsigned long long total;
    size_t root_moves;
  } cases[] = {
      {"position startpos", 4, 197281, 20},
      {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862, 48},
      // Every promotion, under-promotions included, is a root move.
      {"position fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, 9483, 24},
      // After a double push beside our pawn: 31 moves (as Stockfish counts), e5f6 among them.
      {"position startpos moves e2e4 d7d5 e4e5 f7f5", 1, 31, 31},
  };
  for (const auto& c : cases) {
    const PerftResult r = run(engine, c.position, c.depth);
    ASSERT_TRUE(r.complete) << c.position;
    EXPECT_EQ(r.total, c.total) << c.position;
    EXPECT_EQ(r.moves.size(), c.root_moves) << c.position;
    unsigned long long sum = 0;
    std::set<std::string> names;
    for (const auto& [move, n] : r.moves) {
      sum += n;
      names.insert(move);
    }
    EXPECT_EQ(sum, r.total) << c.position;
    EXPECT_EQ(names.size(), r.moves.size()) << "a root move listed twice: " << c.position;
  }
  const PerftResult ep = run(engine, "position startpos moves e2e4 d7d5 e4e5 f7f5", 1);
  bool has_ep = false;
  for (const auto& m : ep.moves) has_ep |= m.first == "e5f6";
  EXPECT_TRUE(has_ep) << "the en-passant capture is listed in UCI form";
}

// A search after perft (in the same ply records) answers with one of the
// root moves perft listed.
TEST_F(PerftCommand, SearchAfterPerft) {
  const char* position = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const PerftResult r = run(engine, position, 3);
  ASSERT_TRUE(r.complete);
  engine.send(position);
  engine.send("go depth 6");
  std::vector<std::string> seen;
  ASSERT_TRUE(engine.wait_for("bestmove ", 60000, &seen));
  const std::string& line = seen.back();
  std::string word, best;
  std::istringstream(line) >> word >> best;
  bool listed = false;
  for (const auto& m : r.moves) listed |= m.first == best;
  EXPECT_TRUE(listed) << line;
}

}  // namespace
