// Perft over the published positions: every legal move path to a depth,
// made with the engine's own make/unmake, generators and legality filter.
// Only depths small enough to keep CI fast run here; bench/perft_deep.sh runs
// the rest.
#include "moves_support.h"
#include "uci/perft.h"

using namespace moves_test;

namespace {

// Depths whose count is at most this many leaves run in the unit tests.
constexpr uint64_t UNIT_NODE_LIMIT = 2'000'000;

void check_file(const char* name, size_t expected_lines) {
  const auto lines = read_perft_file(name);
  ASSERT_EQ(lines.size(), expected_lines) << name;
  int checked = 0;
  for (const PerftLine& p : lines) {
    for (auto [depth, nodes] : p.counts) {
      if (nodes > UNIT_NODE_LIMIT) continue;
      ASSERT_TRUE(set_position(p.fen.c_str())) << p.fen;
      EXPECT_EQ(perft(depth), nodes) << p.fen << " depth " << depth;
      EXPECT_EQ(cur_state, ply_stack) << "perft left the root record";
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(Perft, PublishedPositions) { check_file("perft.epd", 7); }

TEST(Perft, Suite) { check_file("perftsuite.epd", 126); }

TEST(Perft, DepthZeroAndOne) {
  ASSERT_TRUE(set_position(START_FEN));
  EXPECT_EQ(perft(0), 1u);
  EXPECT_EQ(perft(1), 20u);
  // An en-passant field whose capture would open a diagonal to our king:
  // seven king moves and the push, the capture not among them.
  ASSERT_TRUE(set_position("4k3/5b2/8/3pP3/8/1K6/8/8 w - d6 0 1"));
  EXPECT_EQ(perft(1), 8u);
  ASSERT_TRUE(set_position("8/8/1k6/8/3Pp3/8/5B2/4K3 b - d3 0 1"));
  EXPECT_EQ(perft(1), 8u);
}

// The per-move lines add up to the total, and every root move appears once.
TEST(Perft, CommandOutput) {
  ASSERT_TRUE(set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
  fflush(stdout);
  char path[] = "/tmp/vorn_perft_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const int saved = dup(1);
  dup2(fd, 1);
  run_perft(2);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::string line;
  uint64_t sum = 0, total = 0;
  int moves = 0;
  std::vector<std::string> seen;
  while (std::getline(in, line)) {
    if (line.rfind("Nodes searched: ", 0) == 0) {
      total = std::stoull(line.substr(16));
    } else if (!line.empty()) {
      const size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      seen.push_back(line.substr(0, colon));
      sum += std::stoull(line.substr(colon + 2));
      moves++;
    }
  }
  unlink(path);
  EXPECT_EQ(moves, 48);
  EXPECT_EQ(total, 2039u);
  EXPECT_EQ(sum, total);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "e1g1"), seen.end());
}

}  // namespace
