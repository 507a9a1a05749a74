// Pawn-structure entries: hand-worked positions, the king shelter, passed
// pawns, the cache slot, colour symmetry and the agreement of both builds.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "eval/endgame.h"
#include "eval/pawns.h"
#include "eval_test_support.h"

namespace {

using eval_test::mirror_fen;

PawnEntry entry_for(const std::string& fen) {
  EXPECT_TRUE(set_position(fen.c_str())) << fen;
  PawnEntry e;
  std::memset(&e, 0xA5, sizeof e);  // every field must be written
  evaluate_pawns<false>(&e);
  return e;
}

struct EntryCase {
  const char* fen;
  int mg, eg;
  int shelter_white, shelter_black;
  int light_white, light_black, dark_white, dark_black;
  int passers_white, passers_black;
  int damping_white, damping_black;
};

// Worked out by hand from the rules; the breakdown is in the comments.
const EntryCase ENTRY_CASES[] = {
    // c4, e4 against bare kings a1 / h8. Islands 2 x (6, 2). c4: isolated
    // (14, 16), passed (10, 10), king term 2*30 - 1*24 = 36. e4: split (4, 5),
    // isolated, passed, king term 2*18 - 24 = 12. Nearest pawn distances 18
    // and 18 cancel. White shelter: 30+5 (a) + 55+10 (b) + 20+10 (c4) + 10
    // (empty diagonal); black: 115 + 25 + 10.
    {"7k/8/8/8/2P1P3/8/8/K7 w - -", -24, 27, 140, 150, 8, 0, 0, 0, 0x14, 0, 15, 35},
    // The same with d5: one island, no split any more (d5 stands on the file
    // between at a higher rank). c4 (10, 46), e4 (10, 22), d5 passed (20, 25),
    // protected (5, 10), outside (2, 5), connected to c4 and e4 2 x (5, 10),
    // king term 4*24 - 2*30 = 36.
    {"7k/8/8/3P4/2P1P3/8/8/K7 w - -", 51, 162, 140, 150, 13, 0, 0, 0, 0x1C, 0, 8, 35},
    // c2, c3, d4 against e6. c2: doubled behind c3 (0, 1), backward (0, 2).
    // c3: doubled (6, 4), passed on rank 3 (no bonus). d4: candidate (5, 5)
    // (e6 is not one of the squares it attacks). Island (6, 2) each side.
    // e6: isolated (14, 16). Nearest pawns: g1 15 (e6), g8 12 (e6): (0, -3).
    // Shelters: g1 140 + diagonal d4 at rank 4 distance 1: 4; g8 140 +
    // diagonal e6: 2.
    {"6k1/8/4p3/8/3P4/2P5/2P5/6K1 w - -", 13, 11, 144, 142, 2, 3, 8, 0, 0x04, 0, 15, 24},
    // White: d3 backward with an open file (13, 13) (d4 hit by c5 before d5
    // is covered by e4), a4 closed and isolated (2, 6), e4 passed (10, 10) +
    // king term 2*18 - 18; islands 2 x (6, 2). Black: a5 closed isolated,
    // c5 split from a5 (4, 5), isolated (14, 16), candidate (5, 5) (d3 is not
    // on a square it attacks); islands 2 x (6, 2). Nearest pawns: b6 6,
    // h8 18: (0, 12). The king on b6 touches a loose black pawn: (0, 5).
    // Shelter b6: 115 + storms 5 (a5) + 10 + 10 (c5) + diagonal 8.
    {"7k/8/1K6/p1p5/P3P3/3P4/8/8 w - -", 10, 48, 148, 150, 9, 0, 0, 4, 0x10, 0, 12, 20},
    // c4 and c5 doubled and isolated: c4 closed (2, 11) + (2, 6), c5 open
    // (6, 7) + (14, 16), passed (20, 25), outside (2, 5) (no black pawn to
    // its right), king term 4*30 - 2*30 = 60. a7: isolated (14, 16), passed
    // on rank 2 (no bonus). Nearest pawns a1 18, h8 30: (0, 12).
    {"7k/p7/8/2P5/2P5/8/8/K7 w - -", 12, 78, 135, 150, 3, 0, 3, 1, 0x04, 0x01, 24, 24},
    // d3 blocked on d6 is not backward: e4 covers d5 before d6 is reached.
    // e4 candidate (5, 5); d6 closed isolated (2, 6); one island each.
    {"7k/8/3p4/8/4P3/3P4/8/K7 w - -", 7, 11, 150, 150, 8, 0, 0, 3, 0, 0, 20, 30},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", -5, 0, 144, 144, 0, 0, 0, 0, 0, 0, 35, 35},
    // No pawns: only the castling rights (two white, one black), no king
    // proximity term, full damping. Shelters 115 + 25 + 4 (empty diagonal, e-file).
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQk -", 5, 0, 144, 144, 0, 0, 0, 0, 0, 0, 35, 35},
    {"r3k2r/8/8/8/8/8/8/R3K2R w - -", 0, 0, 144, 144, 0, 0, 0, 0, 0, 0, 35, 35},
};

TEST(PawnEntry, HandWorkedPositions) {
  for (const EntryCase& c : ENTRY_CASES) {
    SCOPED_TRACE(c.fen);
    const PawnEntry e = entry_for(c.fen);
    EXPECT_EQ(e.key, cur_state->pawn_king_key);
    EXPECT_EQ(mg_of(e.score), c.mg);
    EXPECT_EQ(eg_of(e.score), c.eg);
    EXPECT_EQ(e.shelter[WHITE], c.shelter_white);
    EXPECT_EQ(e.shelter[BLACK], c.shelter_black);
    EXPECT_EQ(e.light_pawns[WHITE], c.light_white);
    EXPECT_EQ(e.light_pawns[BLACK], c.light_black);
    EXPECT_EQ(e.dark_pawns[WHITE], c.dark_white);
    EXPECT_EQ(e.dark_pawns[BLACK], c.dark_black);
    EXPECT_EQ(e.passer_files[WHITE], c.passers_white);
    EXPECT_EQ(e.passer_files[BLACK], c.passers_black);
    EXPECT_EQ(e.damping[WHITE], c.damping_white);
    EXPECT_EQ(e.damping[BLACK], c.damping_black);
  }
}

TEST(PawnEntry, ShelterExamples) {
  struct Case {
    const char* fen;
    int colour, shelter;
  };
  const Case cases[] = {
      // Full cover: 0 for the three pawns and g2 on the diagonal, 5 + 10 + 10 for the missing storm pawns.
      {"k7/8/8/8/8/8/5PPP/7K w - -", WHITE, 25},
      // No middle pawn (55), empty diagonal (10), storms 25.
      {"k7/8/8/8/8/8/5P1P/7K w - -", WHITE, 90},
      {"7k/5ppp/8/8/8/8/8/K7 w - -", BLACK, 25},
      {"7k/5p1p/8/8/8/8/8/K7 b - -", BLACK, 90},
      // King on g2: f2 and h2 on its rank still count (0 each), g3 costs 15,
      // storms 25, and the diagonal f3..a8 (+ h1) is empty: 8 at edge distance 1.
      {"k7/8/8/8/8/6P1/5PKP/8 w - -", WHITE, 15 + 25 + 8},
      // The same cover one rank lower than the king does not count: king g3.
      {"k7/8/8/8/8/6K1/5PPP/8 w - -", WHITE, 30 + 55 + 30 + 25 + 8},
      // Black pawn g3 blocks a white g2: storm 50 halved to 25; g2 is also on the diagonal.
      {"k7/8/8/8/8/6p1/5PPP/7K w - -", WHITE, 5 + 25 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(entry_for(c.fen).shelter[c.colour], c.shelter);
  }
}

TEST(PawnEntry, PassedPawnRules) {
  struct Case {
    const char* fen;
    int passers_white, passers_black;
  };
  const Case cases[] = {
      // d5 attacked once by e6 and defended once by c4: passed (c4 too).
      {"7k/8/4p3/3P4/2P5/8/8/K7 w - -", 0x0C, 0},
      // Attacked twice, defended once: not passed; c4 is blocked by c6.
      {"7k/8/2p1p3/3P4/2P5/8/8/K7 w - -", 0, 0},
      // Attacked twice, defended twice: passed again.
      {"7k/8/2p1p3/3P4/2P1P3/8/8/K7 w - -", 0x08, 0},
      // A black pawn on an adjacent file further up that the pawn does not attack.
      {"7k/4p3/8/3P4/8/8/8/K7 w - -", 0, 0},
      // An enemy pawn behind on an adjacent file does not stop it; the black
      // pawn itself is passed too.
      {"7k/8/8/3P4/4p3/8/8/K7 w - -", 0x08, 0x10},
      // Only pawns ahead on the file matter; a pawn ahead means not passed.
      {"7k/8/3n4/3P4/8/8/8/K7 w - -", 0x08, 0},
      {"7k/8/3p4/3P4/8/8/8/K7 w - -", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const PawnEntry e = entry_for(c.fen);
    EXPECT_EQ(e.passer_files[WHITE], c.passers_white);
    EXPECT_EQ(e.passer_files[BLACK], c.passers_black);
  }
}

std::vector<std::string> sample_fens() {
  std::vector<std::string> fens;
  for (const EntryCase& c : ENTRY_CASES) fens.push_back(c.fen);
  for (const std::string& fen : eval_test::read_fens(std::string(VORN_DATA_DIR) + "/eval_sample.epd"))
    fens.push_back(fen);
  return fens;
}

// The black terms are the mirror of the white ones. Both colours take their
// pawns by increasing square and link a passer only to the first two passers
// found before it, so with three or more passers of one side the order (low
// ranks first for white, advanced pawns first for black) can make a
// difference; those positions are left out.
TEST(PawnEntry, ColourMirrorNegatesScoreAndSwapsFields) {
  const std::vector<std::string> fens = sample_fens();
  ASSERT_GT(fens.size(), 5u);
  int compared = 0;
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    const PawnEntry a = entry_for(fen);
    const PawnEntry b = entry_for(mirror_fen(fen));
    if (__builtin_popcount(a.passer_files[WHITE]) > 2 || __builtin_popcount(a.passer_files[BLACK]) > 2) continue;
    ++compared;
    EXPECT_EQ(mg_of(a.score), -mg_of(b.score));
    EXPECT_EQ(eg_of(a.score), -eg_of(b.score));
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(a.shelter[c], b.shelter[c ^ 1]);
      EXPECT_EQ(a.passer_files[c], b.passer_files[c ^ 1]);
      EXPECT_EQ(a.damping[c], b.damping[c ^ 1]);
      // Mirroring top to bottom swaps square colours.
      EXPECT_EQ(a.light_pawns[c], b.dark_pawns[c ^ 1]);
      EXPECT_EQ(a.dark_pawns[c], b.light_pawns[c ^ 1]);
    }
  }
  EXPECT_GT(compared, int(fens.size()) * 9 / 10);
}

// The order rule above, on one position: white's passers a5 and e5 come
// before h5 (rank 5) but after g4, so h5 links to g4; black's mirrored pawns
// come advanced first (a4, e4, h4, g5), so h4 is not linked to g5.
TEST(PawnEntry, ConnectedPassersLinkOnlyToTheFirstTwoFound) {
  const PawnEntry white = entry_for("7k/8/8/P3P2P/6P1/8/8/K7 w - -");
  const PawnEntry black = entry_for("k7/8/8/6p1/p3p2p/8/8/7K w - -");
  EXPECT_EQ(white.passer_files[WHITE], 0xD1);
  EXPECT_EQ(black.passer_files[BLACK], 0xD1);
  // Linking g4 and h5 adds connected[3] + connected[4] = (5, 10).
  EXPECT_EQ(mg_of(white.score) + mg_of(black.score), 5);
  EXPECT_EQ(eg_of(white.score) + eg_of(black.score), 10);
}

TEST(PawnEntry, BothBuildsAgree) {
  for (const std::string& fen : sample_fens()) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(set_position(fen.c_str()));
    PawnEntry a, b;
    std::memset(&a, 0x11, sizeof a);
    std::memset(&b, 0x77, sizeof b);
    evaluate_pawns<false>(&a);
    evaluate_pawns<true>(&b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
}

TEST(PawnCache, KeyCoversPawnsKingsAndRightsOnly) {
  ASSERT_TRUE(set_position("r3k2r/ppp2ppp/2n5/8/8/5N2/PPP2PPP/R3K2R w KQkq -"));
  const uint64_t base = cur_state->pawn_king_key;
  ASSERT_TRUE(set_position("r3k2r/ppp2ppp/8/2n5/8/5N2/PPP2PPP/R3K2R w KQkq -"));
  EXPECT_EQ(cur_state->pawn_king_key, base);  // a knight moved: same slot and entry
  ASSERT_TRUE(set_position("r3k2r/ppp2ppp/2n5/8/8/5N2/PPP2PPP/R3K2R w Kkq -"));
  EXPECT_NE(cur_state->pawn_king_key, base);  // a castling right less
  ASSERT_TRUE(set_position("r3k2r/ppp2ppp/2n5/8/8/5N2/PPP2PPP/R4K1R w kq -"));
  EXPECT_NE(cur_state->pawn_king_key, base);  // the king moved
  EXPECT_EQ(pawn_entry(base), pawn_entry(base + PAWN_CACHE_ENTRIES));
  EXPECT_NE(pawn_entry(base), pawn_entry(base + 1));
}

// The whole cache is fetched ahead of the search, and what it held stays.
TEST(PawnCache, PrefaultCoversTheWholeCacheAndKeepsEntries) {
  PawnEntry* first = &pawn_cache[0];
  PawnEntry* last = &pawn_cache[PAWN_CACHE_ENTRIES - 1];
  first->key = 0x1234;
  last->key = 0x5678;
  int steps = 0;
  while (prefault_pawn_cache_step()) steps++;
  EXPECT_FALSE(prefault_pawn_cache_step()) << "nothing is left after the last step";
  EXPECT_EQ(first->key, 0x1234u);
  EXPECT_EQ(last->key, 0x5678u);
#ifdef __linux__
  const long page = sysconf(_SC_PAGESIZE);
  const uintptr_t begin = uintptr_t(pawn_cache) & ~uintptr_t(page - 1);
  const size_t size = uintptr_t(pawn_cache) + sizeof pawn_cache - begin;
  std::vector<unsigned char> resident((size + page - 1) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), size, resident.data()), 0);
  size_t missing = 0;
  for (unsigned char r : resident) missing += !(r & 1);
  EXPECT_EQ(missing, 0u) << "pages not resident after " << steps << " steps";
#endif
  first->key = last->key = 0;
}

}  // namespace
