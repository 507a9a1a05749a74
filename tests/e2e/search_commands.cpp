// The search commands as a GUI uses them: position, go with its limits,
// stop, ponderhit, MultiPV, the answers in special positions, and epd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

// Sends an engine UCI commands and checks both the lines it prints and how soon they arrive. Tests
// start engines of their own with a 16 MB hash, so no position, option or hash content passes from
// one test to another. The usual path is start_engine, a position, a go command, then
// wait_bestmove to collect the output and best_of to cut out the move. That move is compared with
// a literal or with a list of legal moves. Where time matters, the clock is read just before the
// command whose answer is measured.
constexpr int SEARCH_MS = 60000;  // upper bound for small fixed-depth searches on a slow machine

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The move after "bestmove", or "" when the line is not a bestmove line.
std::string best_of(const std::string& line) {
  // A timeout reaches this as an empty line and gives "", which is in neither move list, so the
  // caller's check fails. "bestmove (none)" passes the prefix test and gives "(none)".
  if (!starts_with(line, "bestmove ")) return "";
  const std::string rest = line.substr(9);
  // From "bestmove e7e5 ponder g1f3" the rest has its first space at 4, giving "e7e5". Without a
  // ponder move find returns npos and substr keeps the whole rest.
  return rest.substr(0, rest.find(' '));
}

// Every legal move of the start position, and of the position after 1.e4.
const std::vector<std::string> START_MOVES = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                              "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                              "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
// The two lists share no move, so the answer alone shows which of the two positions was searched.
// Several tests below depend on this.
const std::vector<std::string> AFTER_E4_MOVES = {"a7a6", "a7a5", "b7b6", "b7b5", "c7c6", "c7c5", "d7d6",
                                                 "d7d5", "e7e6", "e7e5", "f7f6", "f7f5", "g7g6", "g7g5",
                                                 "h7h6", "h7h5", "b8a6", "b8c6", "g8f6", "g8h6"};

// Compares whole strings: looking for "info depth 1" matches neither "info depth 10" nor a longer
// line that starts with the same words.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Returns the bestmove line, or "" on a timeout, in which case seen is left as it was. Lines are
// appended to seen with the bestmove line last, so callers find the final info line at size() - 2.
std::string wait_bestmove(EnginePipe& e, int timeout_ms, std::vector<std::string>* seen = nullptr) {
  std::vector<std::string> lines;
  if (!e.wait_for("bestmove", timeout_ms, &lines)) return "";
  if (seen) seen->insert(seen->end(), lines.begin(), lines.end());
  return lines.back();
}

TEST(Go, DepthPrintsEveryIterationAndALegalMove) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos moves e2e4");
  e.send("go depth 5");
  std::vector<std::string> seen;
  const std::string line = wait_bestmove(e, SEARCH_MS, &seen);
  ASSERT_FALSE(line.empty());
  for (int d = 1; d <= 5; d++)
    EXPECT_TRUE(contains(seen, "info depth " + std::to_string(d))) << "missing iteration " << d;
  EXPECT_FALSE(contains(seen, "info depth 6"));
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
  // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would wrap
  // round to a huge index.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(starts_with(seen[seen.size() - 2], "info nodes ")) << seen[seen.size() - 2];
}

TEST(Go, MovetimeAnswersOnTime) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos");
  const auto t0 = Clock::now();
  e.send("go movetime 500");
  const std::string line = wait_bestmove(e, 5000);
  const long long spent = ms_since(t0);
  ASSERT_FALSE(line.empty());
  EXPECT_TRUE(contains(START_MOVES, best_of(line))) << line;
  // With the next check this accepts 450 to 650 ms: slightly early is fine, and 150 ms are left
  // for delays outside the search.
  EXPECT_GE(spent, 450);
  EXPECT_LE(spent, 500 + 150);
}

TEST(Go, ClockSearchEndsWithinTheHardLimit) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos moves e2e4");
  // After 1.e4 Black is to move, so btime is the clock that counts.
  const auto t0 = Clock::now();
  // Black has 3 s: the hard limit is a third of 2 s.
  e.send("go wtime 3000 btime 3000");
  const std::string line = wait_bestmove(e, 5000);
  ASSERT_FALSE(line.empty());
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
  // 2000 / 3 gives 666 ms, and the margin makes it 816. The longer wait above only keeps a silent
  // engine from blocking the test.
  EXPECT_LE(ms_since(t0), 666 + 150);
}

TEST(Go, InfiniteWaitsForStop) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos");
  e.send("go infinite");
  std::vector<std::string> early = e.drain(700);
  for (const std::string& l : early) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  e.send("isready");
  // No stop has been sent yet, so this answer has to come while the search is still running.
  ASSERT_TRUE(e.wait_for("readyok", 300)) << "isready not answered during the search";
  const auto t0 = Clock::now();
  e.send("stop");
  const std::string line = wait_bestmove(e, 1000);
  EXPECT_LE(ms_since(t0), 200);
  EXPECT_TRUE(contains(START_MOVES, best_of(line))) << line;
}

TEST(Go, PonderhitStartsTheClock) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos moves e2e4");
  e.send("go ponder wtime 4000 btime 4000");
  // The 800 ms serve twice: no bestmove may appear before ponderhit, and this is the thinking time
  // that has to count afterwards.
  for (const std::string& l : e.drain(800)) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  // The pondering time counts: the budget is long spent, so the answer comes at once.
  const auto t0 = Clock::now();
  e.send("ponderhit");
  const std::string line = wait_bestmove(e, 3000);
  EXPECT_LE(ms_since(t0), 300);
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
}

TEST(Go, SearchmovesRestrictsTheRootAndKeepsTheNextKeyword) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos");
  // The keyword depth directly follows the move list. If it were read as one more move, the limit
  // would be lost, which the checks for depth 5 and depth 6 would show.
  e.send("go searchmoves a2a3 h2h3 depth 5");
  std::vector<std::string> seen;
  const std::string line = wait_bestmove(e, SEARCH_MS, &seen);
  ASSERT_FALSE(line.empty());
  const std::string best = best_of(line);
  EXPECT_TRUE(best == "a2a3" || best == "h2h3") << line;
  EXPECT_TRUE(contains(seen, "info depth 5"));
  EXPECT_FALSE(contains(seen, "info depth 6"));
}

TEST(Go, MultiPvPrintsEachLine) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("setoption name MultiPV value 3");
  e.send("position startpos");
  e.send("go depth 4");
  std::vector<std::string> seen;
  const std::string line = wait_bestmove(e, SEARCH_MS, &seen);
  ASSERT_FALSE(line.empty());
  std::vector<std::string> firsts;
  for (int k = 1; k <= 3; k++) {
    // The space at the end keeps "depth 4 " from matching a depth such as 40.
    const std::string prefix = "info multipv " + std::to_string(k) + " depth 4 ";
    // Searches from the end, so if a line was printed more than once at depth 4, the last one
    // counts.
    auto it = std::find_if(seen.rbegin(), seen.rend(), [&](const std::string& s) { return starts_with(s, prefix); });
    ASSERT_NE(it, seen.rend()) << "no line " << k << " at depth 4";
    // The leading space matters: "multipv " earlier in the line also ends in "pv " but has no
    // space before it.
    const size_t pv = it->find(" pv ");
    ASSERT_NE(pv, std::string::npos);
    // The move starts 4 characters after the match. If it ends the line, find returns npos, the
    // length stays huge and substr stops at the end of the string.
    const std::string move = it->substr(pv + 4, it->find(' ', pv + 4) - pv - 4);
    EXPECT_TRUE(contains(START_MOVES, move)) << *it;
    firsts.push_back(move);
  }
  // Three different first moves, the best of them played.
  EXPECT_NE(firsts[0], firsts[1]);
  // Being different is not transitive, so all three pairs are compared.
  EXPECT_NE(firsts[1], firsts[2]);
  EXPECT_NE(firsts[0], firsts[2]);
  EXPECT_EQ(best_of(line), firsts[0]);
  for (const std::string& s : seen) EXPECT_FALSE(starts_with(s, "info multipv 4")) << s;
}

TEST(Go, TimedSearchRunsOneLine) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  // The option stays set during the clock search below, which must still print no multipv lines,
  // unlike the fixed-depth search in the test before.
  e.send("setoption name MultiPV value 3");
  e.send("position startpos");
  e.send("go wtime 2000 btime 2000");
  std::vector<std::string> seen;
  ASSERT_FALSE(wait_bestmove(e, 5000, &seen).empty());
  for (const std::string& s : seen) EXPECT_FALSE(starts_with(s, "info multipv")) << s;
}

TEST(Go, SingleReplyAnswersAtOnce) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  // The white king's only move is to take the queen.
  e.send("position fen k7/8/8/8/8/8/1q6/K7 w - - 0 1");
  const auto t0 = Clock::now();
  // With a full minute on the clock, an answer within 300 ms shows that the forced move cut the
  // thinking short.
  e.send("go wtime 60000 btime 60000");
  std::vector<std::string> seen;
  const std::string line = wait_bestmove(e, 5000, &seen);
  EXPECT_LE(ms_since(t0), 300);
  EXPECT_EQ(best_of(line), "a1b2") << line;
  // One pass at two plies, reported as depth 6.
  EXPECT_TRUE(contains(seen, "info depth 2"));
  EXPECT_FALSE(contains(seen, "info depth 3"));
  // The summary line goes on with values that vary, so only its start is compared, while the
  // iteration lines above are matched whole.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [](const std::string& s) { return starts_with(s, "info depth 6 seldepth "); }));
}

// One finished position, the go command to try on it and the score text expected in the line
// before bestmove.
struct NoMoveCase {
  const char* name;
  const char* fen;
  const char* go;
  const char* score;  // the final info line's score
};

// A king in check scores as mate 0, a stalemated one as cp 0. The infinite case gets no stop: with
// no move to search, the answer must come by itself.
const NoMoveCase NO_MOVE_CASES[] = {
    {"checkmate", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 5", "score mate 0"},
    {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go wtime 1000 btime 1000", "score cp 0"},
    {"checkmate, infinite", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go infinite", "score mate 0"},
};

TEST(Go, NoLegalMoveAnswersNone) {
  for (const NoMoveCase& c : NO_MOVE_CASES) {
    // A new engine for each case, so an earlier position or a search still running cannot affect
    // the next.
    EnginePipe e;
    start_engine(e, {.hash_mb = 16});
    e.send(std::string("position fen ") + c.fen);
    const auto t0 = Clock::now();
    e.send(c.go);
    std::vector<std::string> seen;
    const std::string line = wait_bestmove(e, 2000, &seen);
    EXPECT_LE(ms_since(t0), 300) << c.name;
    EXPECT_EQ(line, "bestmove (none)") << c.name;
    ASSERT_GE(seen.size(), 2u) << c.name;
    const std::string& info = seen[seen.size() - 2];
    EXPECT_TRUE(starts_with(info, "info nodes ")) << info;
    EXPECT_NE(info.find(c.score), std::string::npos) << c.name << ": " << info;
  }
}

TEST(Go, FinalLineWritesMateScores) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  // Black's own pawns on f7, g7 and h7 shut in the king, so the rook's move to a8 is mate at once.
  e.send("position fen 6k1/5ppp/8/8/8/8/8/R6K w - - 0 1");
  e.send("go depth 5");
  std::vector<std::string> seen;
  const std::string line = wait_bestmove(e, SEARCH_MS, &seen);
  EXPECT_EQ(best_of(line), "a1a8") << line;
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(starts_with(seen[seen.size() - 2], "info nodes ")) << seen[seen.size() - 2];
  EXPECT_NE(seen[seen.size() - 2].find(" score mate 1"), std::string::npos) << seen[seen.size() - 2];
}

TEST(Position, IllegalMoveKeepsThePositionReached) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  // The second e2e4 is illegal because the pawn has left e2 and Black is to move. The d7d5 after
  // it must be dropped too: had it been played, White would be to move and the answer could not be
  // in Black's list.
  e.send("position startpos moves e2e4 e2e4 d7d5");
  ASSERT_TRUE(e.wait_for("info string illegal move: e2e4", 2000));
  e.send("go depth 3");
  const std::string line = wait_bestmove(e, SEARCH_MS);
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
}

TEST(Position, BadFenKeepsThePreviousPosition) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos moves e2e4");
  // The board part has five ranks instead of eight. The answer must then come from Black's list,
  // so falling back to the start position would fail as well.
  e.send("position fen rnbqkbnr/pppppppp/8/8/8 w KQkq - 0 1");
  ASSERT_TRUE(e.wait_for("info string invalid fen", 2000));
  e.send("go depth 3");
  const std::string line = wait_bestmove(e, SEARCH_MS);
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
}

TEST(Control, NewGameDuringASearchStopsItFirst) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos moves e2e4");
  e.send("go infinite");
  e.drain(300);
  e.send("ucinewgame");
  // This answer belongs to the interrupted search, so it is a Black move although ucinewgame was
  // already sent.
  const std::string line = wait_bestmove(e, 1000);
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", 2000));
  // The reset has run: the start position is back.
  e.send("go depth 3");
  EXPECT_TRUE(contains(START_MOVES, best_of(wait_bestmove(e, SEARCH_MS))));
}

TEST(Control, ClearHashDuringASearchStopsItFirst) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  e.send("position startpos moves e2e4");
  e.send("go infinite");
  e.drain(300);
  e.send("setoption name Clear Hash");
  const std::string line = wait_bestmove(e, 1000);
  EXPECT_TRUE(contains(AFTER_E4_MOVES, best_of(line))) << line;
  // No position command comes in between, so a White move here shows that Clear Hash also brought
  // the start position back.
  e.send("go depth 3");
  EXPECT_TRUE(contains(START_MOVES, best_of(wait_bestmove(e, SEARCH_MS))));
}

TEST(Control, StopAfterAnInfiniteSearchRanOutPrintsTheAnswer) {
  EnginePipe e;
  start_engine(e, {.hash_mb = 16});
  // Mate in one: the iterations run out quickly, the answer waits for stop.
  e.send("position fen 6k1/5ppp/8/8/8/8/8/R6K w - - 0 1");
  e.send("go infinite");
  for (const std::string& l : e.drain(1500)) EXPECT_FALSE(starts_with(l, "bestmove")) << l;
  e.send("stop");
  EXPECT_EQ(best_of(wait_bestmove(e, 1000)), "a1a8");
}

TEST(Epd, PrintsOneLinePerPositionAndGivesControlBack) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    // The inner block closes the file at its end, so the text is written out before the engine
    // starts.
    std::ofstream f(dir.path() + "/op.epd");
    f << "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - bm Ng5; id \"a\";\n";
    // This record has no bm operation, yet it must get a result line like the other two.
    f << "8/8/4k3/8/8/4K3/4P3/8 w - - id \"b\";\n";
    f << "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"c\";\n";
  }
  EnginePipe e;
  // The epd command names no file, so the engine has to run in the directory that holds op.epd.
  start_engine(e, {.hash_mb = 16, .workdir = dir.path()});
  e.send("epd 4");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("Position 3: ", SEARCH_MS, &seen));
  int results = 0;
  for (const std::string& s : seen) {
    if (!starts_with(s, "Position ")) continue;
    results++;
    int n = 0, ms = 0, speed = 0;
    double mean = 0;
    // sscanf returns how many values it stored. Four means the number, the time, the mean and the
    // speed were all there in this layout.
    EXPECT_EQ(std::sscanf(s.c_str(), "Position %d: %d [%lf, %d]", &n, &ms, &mean, &speed), 4) << s;
    // Results must be numbered from 1 without gaps, in the order they are printed.
    EXPECT_EQ(n, results);
    EXPECT_GE(ms, 0);
  }
  EXPECT_EQ(results, 3);
  // Output and input polling are back: an infinite search prints and stops.
  e.send("position startpos");
  e.send("go infinite");
  EXPECT_TRUE(e.wait_for("info depth 1", 2000));
  e.send("stop");
  EXPECT_TRUE(contains(START_MOVES, best_of(wait_bestmove(e, 1000))));
}

TEST(Epd, MissingFileIsReported) {
  TempDir dir;
  EnginePipe e;
  // The directory is new and nothing is written to it, so there is no op.epd to open.
  start_engine(e, {.hash_mb = 16, .workdir = dir.path()});
  e.send("epd 4");
  EXPECT_TRUE(e.wait_for("File not found", 5000));
}

}  // namespace
