// The node searches on whole positions: forced mates with their exact
// distance, roots without moves, draws by repetition and the fifty-move
// rule, and well-known tactics.
#include <fstream>
#include <sstream>
#include <vector>

#include "search_test_env.h"

namespace {

int mate_in(int moves) { return MATE_VALUE - (2 * moves - 1); }

struct MateCase {
  const char* name;
  const char* fen;
  int moves;          // mate in this many moves for the side to move
  const char* first;  // the mating move, when it is the only one
};

// Mates in 2 and 3 are from the Win at Chess suite; their distances were
// checked with another engine.
const MateCase mate_cases[] = {
    {"back rank, white", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "a1a8"},
    {"back rank, black", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, "a8a1"},
    {"queen and king", "7k/8/5KQ1/8/8/8/8/8 w - - 0 1", 1, nullptr},
    {"WAC.001", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 2, "g3g6"},
    {"WAC.004", "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", 2, "h6h7"},
    {"WAC.005", "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 2, "c6c4"},
    {"WAC.012", "4k1r1/2p3r1/1pR1p3/3pP2p/3P2qP/P4N2/1PQ4P/5R1K b - - 0 1", 2, "g4f3"},
    {"WAC.050", "k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", 3, nullptr},
    {"WAC.057", "r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1", 3, nullptr},
    {"WAC.079", "r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1", 3, nullptr},
};

TEST(SearchMates, FindsForcedMatesWithTheirDistance) {
  for (const MateCase& c : mate_cases) {
    fresh_position(c.fen);
    const int depth = 4 * c.moves + 6;
    EXPECT_EQ(search_node(depth), mate_in(c.moves)) << c.name << " (node search)";
    if (c.first) {
      EXPECT_EQ(move_text(Move(ply_stack[0].best_move)), c.first) << c.name;
    }
    fresh_position(c.fen);
    EXPECT_EQ(search_root(depth), mate_in(c.moves)) << c.name << " (root search)";
    if (c.first) {
      EXPECT_EQ(move_text(root_best_move), c.first) << c.name;
    }
  }
}

TEST(SearchMates, TheMatedSideSeesTheDistanceToo) {
  // After the first mating move of WAC.001 the defender is mated in one more move.
  fresh_position("2rr3k/pp3pp1/1nnqbNQp/3pN3/2pP4/2P5/PPB4P/R4RK1 b - - 1 1");
  EXPECT_EQ(search_node(10), -(MATE_VALUE - 2));
}

TEST(SearchRoots, PositionsWithoutMoves) {
  struct Case {
    const char* fen;
    int score;
  } cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},                                           // stalemate
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -MATE_VALUE},                                 // checkmated
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},                                            // stalemate in the corner
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 0 1", -MATE_VALUE},  // fool's mate
  };
  for (const Case& c : cases) {
    fresh_position(c.fen);
    EXPECT_EQ(search_node(6), c.score) << c.fen;
  }
}

TEST(SearchRoots, StalemateIsStoredAsABoundOfAnyDepth) {
  fresh_position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  search_node(4);
  const HashEntry* e = hash_find();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->low, 0);
  EXPECT_EQ(e->high, 0);
  EXPECT_EQ(e->low_depth, DEPTH_ANY);
  EXPECT_EQ(e->high_depth, DEPTH_ANY);
  const PvHashEntry* p = pv_hash_find();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->depth, DEPTH_ANY);
  EXPECT_EQ(p->move, 0);
}

TEST(SearchDraws, RepeatedPositionScoresZeroWithDrawChecks) {
  // White is a queen up; after the knights went out and back the start of
  // the line repeats, which is a draw for the node whatever the material.
  fresh_position("4k3/8/8/8/8/8/8/1N1QK2n w - - 0 1");
  const char* line[] = {"b1c3", "h1g3", "c3b1", "g3h1"};
  for (const char* t : line) {
    const Move m = text_move(t);
    evaluate();
    if (cur_state->side_to_move == WHITE)
      make_move<WHITE>(m);
    else
      make_move<BLACK>(m);
  }
  ASSERT_EQ(cur_state->fifty_count, 4);
  evaluate();
  for (int beta : {-100, 1, 500}) EXPECT_EQ(scout_search<WHITE>(beta, 8, SF_CHILD), 0) << "beta " << beta;
  EXPECT_EQ(pv_search<WHITE>(-200, 200, 8, 0), 0);
  // Without the draw tests the same node is scored on the board.
  EXPECT_GT(scout_search<WHITE>(500, 6, SF_PROBE_HASH | SF_EVALUATE), 499);
}

TEST(SearchDraws, FiftyMoveRuleEndsTheNode) {
  fresh_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  const int winning = search_node(6);
  EXPECT_GT(winning, 500);
  fresh_position("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  cur_state->fifty_count = 100;
  EXPECT_EQ(pv_search<WHITE>(-MATE_VALUE, MATE_VALUE, 6, 0), 0);
  EXPECT_EQ(scout_search<WHITE>(1, 6, SF_CHILD), 0);
  EXPECT_EQ(qsearch<WHITE>(-100, 100, 1, SF_CHILD), 0);
}

// Tactics from the Win at Chess suite, solved at a moderate depth.
struct TacticCase {
  std::string fen, best, id;
};

std::vector<TacticCase> read_tactics() {
  std::vector<TacticCase> out;
  std::ifstream in(std::string(VORN_DATA_DIR) + "/search_tactics.epd");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    std::string f[4], op, best, id;
    ss >> f[0] >> f[1] >> f[2] >> f[3] >> op >> best >> id;
    out.push_back({f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " 0 1", best, id});
  }
  return out;
}

TEST(SearchTactics, SolvesWellKnownPositions) {
  const std::vector<TacticCase> cases = read_tactics();
  ASSERT_GE(cases.size(), 4u) << "data/search_tactics.epd";
  for (const TacticCase& c : cases) {
    fresh_position(c.fen);
    search_root(16);
    EXPECT_EQ(move_text(root_best_move), c.best) << c.id << " " << c.fen;
  }
}

}  // namespace
