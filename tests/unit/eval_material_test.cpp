#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/roles.h"
#include "base/types.h"
#include "eval/material.h"
#include "platform/shm.h"

namespace {

// The index weights written out again here, so that the tests check the
// engine's table against an independent copy.
constexpr int WEIGHT[16] = {0, 0, 11664, 104976, 1296, 3888, 81, 162, 324, 648, 9, 27, 1, 3, 0, 0};

// Piece letters of one side -> counts by white piece code:
// Q R L (light bishop) D (dark bishop) N P; K ignored.
void add_letters(int counts[16], const char* letters, int colour) {
  for (const char* p = letters; *p; ++p) {
    switch (*p) {
      case 'Q': counts[WHITE_QUEEN + colour]++; break;
      case 'R': counts[WHITE_ROOK + colour]++; break;
      case 'L': counts[WHITE_LIGHT_BISHOP + colour]++; break;
      case 'D': counts[WHITE_DARK_BISHOP + colour]++; break;
      case 'N': counts[WHITE_KNIGHT + colour]++; break;
      case 'P': counts[WHITE_PAWN + colour]++; break;
      default: break;
    }
  }
}

int index_of_counts(const int counts[16]) {
  int index = 0;
  for (int c = 2; c < 14; ++c) index += counts[c] * WEIGHT[c];
  return index;
}

int index_of(const char* white, const char* black) {
  int counts[16] = {};
  add_letters(counts, white, WHITE);
  add_letters(counts, black, BLACK);
  return index_of_counts(counts);
}

// Mixed-radix decoding; digit order from queens (lowest) to black pawns.
void counts_of_index(int index, int counts[16]) {
  static const int order[12] = {WHITE_QUEEN,        BLACK_QUEEN,        WHITE_ROOK,        BLACK_ROOK,
                                WHITE_LIGHT_BISHOP, BLACK_LIGHT_BISHOP, WHITE_DARK_BISHOP, BLACK_DARK_BISHOP,
                                WHITE_KNIGHT,       BLACK_KNIGHT,       WHITE_PAWN,        BLACK_PAWN};
  static const int radix[12] = {3, 3, 3, 3, 2, 2, 2, 2, 3, 3, 9, 9};
  std::memset(counts, 0, 16 * sizeof(int));
  for (int i = 0; i < 12; ++i) {
    counts[order[i]] = index % radix[i];
    index /= radix[i];
  }
}

// The colour mirror of a material balance: colours exchanged, and a bishop
// changes its square colour when the board is turned.
int mirror_index(int index) {
  int c[16], m[16] = {};
  counts_of_index(index, c);
  m[WHITE_PAWN] = c[BLACK_PAWN], m[BLACK_PAWN] = c[WHITE_PAWN];
  m[WHITE_KNIGHT] = c[BLACK_KNIGHT], m[BLACK_KNIGHT] = c[WHITE_KNIGHT];
  m[WHITE_LIGHT_BISHOP] = c[BLACK_DARK_BISHOP], m[BLACK_LIGHT_BISHOP] = c[WHITE_DARK_BISHOP];
  m[WHITE_DARK_BISHOP] = c[BLACK_LIGHT_BISHOP], m[BLACK_DARK_BISHOP] = c[WHITE_LIGHT_BISHOP];
  m[WHITE_ROOK] = c[BLACK_ROOK], m[BLACK_ROOK] = c[WHITE_ROOK];
  m[WHITE_QUEEN] = c[BLACK_QUEEN], m[BLACK_QUEEN] = c[WHITE_QUEEN];
  return index_of_counts(m);
}

uint8_t swap_flag_colours(uint8_t f) { return uint8_t(((f & 0x55) << 1) | ((f & 0xAA) >> 1)); }

bool is_colour_mirror(const MaterialEntry& a, const MaterialEntry& b) {
  return a.score == -b.score && a.white_scale == b.black_scale && a.black_scale == b.white_scale &&
         a.phase == b.phase && a.white_pieces == b.black_pieces && a.black_pieces == b.white_pieces &&
         a.flags == swap_flag_colours(b.flags);
}

class MaterialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    is_child = 0;
    is_main = 1;
    owner_id = int(getpid());
    init_material_region();
    fill_material_table();
  }
  static void TearDownTestSuite() {
    char name[64];
    shm_name(name, sizeof name, "MATERIAL", owner_id);
    shm_remove(name);
  }
};

TEST(MaterialIndex, WeightsAndSize) {
  for (int c = 0; c < 16; ++c) EXPECT_EQ(int(material_weight[c]), WEIGHT[c]) << c;
  EXPECT_EQ(MATERIAL_TABLE_ENTRIES, 3 * 3 * 3 * 3 * 2 * 2 * 2 * 2 * 3 * 3 * 9 * 9);
  EXPECT_EQ(MATERIAL_TABLE_BYTES, 7558272u);
  const char* full = "KQQRRLDNNPPPPPPPP";
  EXPECT_EQ(index_of(full, full), MATERIAL_TABLE_ENTRIES - 1);
  EXPECT_EQ(index_of("KQRRLDNNPPPPPPPP", "KQRRLDNNPPPPPPPP"), 944779);
}

TEST(MaterialIndex, LetterHelperMatchesWeights) {
  const char* balances[][2] = {{"K", "K"},
                               {"KP", "K"},
                               {"KNPP", "KN"},
                               {"KQRRPPPP", "KQRLPPP"},
                               {"KD", "KLNP"},
                               {"KRP", "KQ"},
                               {"KQQRRLDNNPPPPPPPP", "K"}};
  for (auto& b : balances) EXPECT_EQ(material_index_from_letters(b[0], b[1]), index_of(b[0], b[1])) << b[0] << b[1];
}

struct EntryCase {
  const char* white;
  const char* black;
  int score;  // kNoCheck: not checked
  int white_scale;
  int black_scale;
  int phase;
  int flags;
};
constexpr int kNoCheck = -99999;

TEST_F(MaterialTest, KnownEntries) {
  const EntryCase cases[] = {
      {"KQRRLDNNPPPPPPPP", "KQRRLDNNPPPPPPPP", 0, 15, 15, 32, 0},
      {"K", "K", 0, 0, 0, 0, 0xFF},
      {"KP", "K", 250, 13, 0, 0, kNoCheck},
      {"KNN", "K", kNoCheck, 0, kNoCheck, 2, kNoCheck},
      {"KNN", "KP", 104, 10, 13, 2, kNoCheck},
      {"KR", "K", kNoCheck, 15, kNoCheck, 3, kNoCheck},
      {"KLN", "K", kNoCheck, 15, kNoCheck, 2, kNoCheck},
      {"KDN", "K", kNoCheck, 15, kNoCheck, 2, kNoCheck},
      {"KR", "KR", 0, 10, 10, 6, MF_WHITE_ENDGAME | MF_BLACK_ENDGAME | MF_WHITE_NO_MINOR | MF_BLACK_NO_MINOR},
      {"KLP", "KD", 8, 5, kNoCheck, 2, kNoCheck},
      {"KDP", "KL", 8, 5, kNoCheck, 2, kNoCheck},
      // Worked by hand from the rules: a lone queen against a rook keeps
      // full chances, rook and pawn against rook is damped, and the bishop
      // pair against a knight escapes the no-pawn damping.
      {"KQ", "KR", 461, 15, 10, 9, kNoCheck},
      {"KRP", "KR", 82, 11, 10, 6, kNoCheck},
      {"KRPP", "KR", 224, 11, 10, 6, kNoCheck},   // two pawns: no few-pawns damping
      {"KRN", "KR", 20, 10, 10, 7, kNoCheck},     // a pawnless lead of a knight
      {"KRNN", "KRL", 127, 10, 10, 9, kNoCheck},  // the same lead with more pieces is damped less
      {"KLD", "KN", 441, 10, 0, 3, kNoCheck},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(std::string(c.white) + " v " + c.black);
    const MaterialEntry& e = material_entry(uint32_t(index_of(c.white, c.black)));
    if (c.score != kNoCheck) {
      EXPECT_EQ(e.score, c.score);
    }
    if (c.white_scale != kNoCheck) {
      EXPECT_EQ(e.white_scale, c.white_scale);
    }
    if (c.black_scale != kNoCheck) {
      EXPECT_EQ(e.black_scale, c.black_scale);
    }
    if (c.phase != kNoCheck) {
      EXPECT_EQ(e.phase, c.phase);
    }
    if (c.flags != kNoCheck) {
      EXPECT_EQ(e.flags, c.flags);
    }
  }
  const MaterialEntry& start = material_entry(944779);
  EXPECT_EQ(start.white_pieces, 7);
  EXPECT_EQ(start.black_pieces, 7);
}

// Each flag bit against its own rule, over the whole table.
TEST_F(MaterialTest, FlagsFollowCounts) {
  for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) {
    int c[16];
    counts_of_index(i, c);
    int pieces[2], majors[2], minors[2], knights[2], bishops[2];
    for (int s = 0; s < 2; ++s) {
      knights[s] = c[WHITE_KNIGHT + s];
      bishops[s] = c[WHITE_LIGHT_BISHOP + s] + c[WHITE_DARK_BISHOP + s];
      minors[s] = knights[s] + bishops[s];
      majors[s] = c[WHITE_ROOK + s] + c[WHITE_QUEEN + s];
      pieces[s] = minors[s] + majors[s];
    }
    int want = 0;
    for (int s = 0; s < 2; ++s) {
      if (pieces[s] <= 1 || pieces[s ^ 1] == 0) want |= 1 << s;
      if (majors[s] == 0 && knights[s] == 0 && bishops[s] <= 1) want |= 4 << s;
      if (majors[s] == 0) want |= 16 << s;
      if (minors[s] == 0) want |= 64 << s;
    }
    const MaterialEntry& e = material_entry(uint32_t(i));
    if (e.flags != want || e.white_pieces != pieces[0] || e.black_pieces != pieces[1]) {
      ADD_FAILURE() << "index " << i << " flags " << int(e.flags) << " want " << want;
      break;
    }
  }
}

// Every entry is computed, and the stored table differs from the rules'
// result exactly at the corrected indices, by the listed deltas.
TEST_F(MaterialTest, CorrectionsApplyToListedRowsOnly) {
  struct Row {
    const char* white;
    const char* black;
    int delta;
  };
  const Row rows[] = {
      {"KN", "KNPP", 47},  {"KNPP", "KN", -47},  {"KNP", "KNPP", 42},          {"KNPP", "KNP", -42},
      {"KNP", "KDPP", 36}, {"KLPP", "KNP", -36}, {"KD", "KLNP", 120},          {"KDNP", "KL", -120},
      {"KRP", "KQ", 120},  {"KQ", "KRP", -120},  {"KQRRPPPP", "KQRLPPP", -29}, {"KQRRPPPP", "KQRDPPP", -29},
  };
  int expected_delta[16] = {};
  int expected_index[16] = {};
  int n = 0;
  for (const Row& r : rows) {
    expected_index[n] = index_of(r.white, r.black);
    expected_delta[n++] = r.delta;
  }
  for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) {
    int c[16];
    counts_of_index(i, c);
    const MaterialEntry base = compute_material_entry(c);
    const MaterialEntry& e = material_entry(uint32_t(i));
    int delta = 0;
    for (int k = 0; k < n; ++k)
      if (expected_index[k] == i) delta += expected_delta[k];
    ASSERT_NE(e.phase, MATERIAL_UNCOMPUTED) << i;
    ASSERT_EQ(e.score, base.score + delta) << i;
    ASSERT_EQ(std::memcmp(&e.white_scale, &base.white_scale, 6), 0) << i;
  }
}

TEST_F(MaterialTest, CorrectionDeltasStayInRange) {
  for (size_t k = 0; k < material_correction_count; ++k) {
    const MaterialCorrection& fix = material_corrections[k];
    EXPECT_GE(fix.index, 0);
    EXPECT_LT(fix.index, MATERIAL_TABLE_ENTRIES);
    EXPECT_GE(fix.delta, -120);
    EXPECT_LE(fix.delta, 120);
  }
}

// The rules are colour-symmetric; the correction list is not quite. The only
// asymmetric entries are the two corrected rows without a mirrored partner
// and their mirrors.
TEST_F(MaterialTest, ColourMirrorSymmetryExceptUnpairedCorrections) {
  std::set<int> unpaired;
  const char* rows[][2] = {{"KQRRPPPP", "KQRLPPP"}, {"KQRRPPPP", "KQRDPPP"}};
  for (auto& r : rows) {
    const int i = index_of(r[0], r[1]);
    unpaired.insert(i);
    unpaired.insert(mirror_index(i));
  }
  std::set<int> asymmetric;
  for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) {
    const int j = mirror_index(i);
    ASSERT_EQ(mirror_index(j), i);
    if (!is_colour_mirror(material_entry(uint32_t(i)), material_entry(uint32_t(j)))) asymmetric.insert(i);
  }
  EXPECT_EQ(asymmetric, unpaired);
}

// No rule looks at the square colour of a bishop except to compare the two
// sides' bishops, so turning every bishop to the other colour changes nothing.
TEST_F(MaterialTest, BishopColourSwapInvariantBeforeCorrections) {
  for (int i = 0; i < MATERIAL_TABLE_ENTRIES; i += 7) {
    int c[16];
    counts_of_index(i, c);
    int s[16];
    std::memcpy(s, c, sizeof s);
    std::swap(s[WHITE_LIGHT_BISHOP], s[WHITE_DARK_BISHOP]);
    std::swap(s[BLACK_LIGHT_BISHOP], s[BLACK_DARK_BISHOP]);
    const MaterialEntry a = compute_material_entry(c), b = compute_material_entry(s);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
  }
}

TEST_F(MaterialTest, ScoresScalesAndPhaseInRange) {
  for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) {
    const MaterialEntry& e = material_entry(uint32_t(i));
    ASSERT_LE(e.white_scale, 15) << i;
    ASSERT_LE(e.black_scale, 15) << i;
    ASSERT_LE(e.phase, 32) << i;
  }
}

// The build once walked the counts with white queens outermost and black
// pawns innermost. That order, kept here as the reference, must give the
// same table byte for byte as the sequential walk the build uses now.
TEST_F(MaterialTest, SameTableAsTheQueensOutermostOrder) {
  std::vector<MaterialEntry> ref(MATERIAL_TABLE_ENTRIES);
  std::vector<int> visits(MATERIAL_TABLE_ENTRIES, 0);
  for (MaterialEntry& e : ref) std::memset(&e, 0xAB, sizeof e);
  int c[16] = {};
  for (c[WHITE_QUEEN] = 0; c[WHITE_QUEEN] <= 2; ++c[WHITE_QUEEN])
    for (c[BLACK_QUEEN] = 0; c[BLACK_QUEEN] <= 2; ++c[BLACK_QUEEN])
      for (c[WHITE_ROOK] = 0; c[WHITE_ROOK] <= 2; ++c[WHITE_ROOK])
        for (c[BLACK_ROOK] = 0; c[BLACK_ROOK] <= 2; ++c[BLACK_ROOK])
          for (c[WHITE_LIGHT_BISHOP] = 0; c[WHITE_LIGHT_BISHOP] <= 1; ++c[WHITE_LIGHT_BISHOP])
            for (c[BLACK_LIGHT_BISHOP] = 0; c[BLACK_LIGHT_BISHOP] <= 1; ++c[BLACK_LIGHT_BISHOP])
              for (c[WHITE_DARK_BISHOP] = 0; c[WHITE_DARK_BISHOP] <= 1; ++c[WHITE_DARK_BISHOP])
                for (c[BLACK_DARK_BISHOP] = 0; c[BLACK_DARK_BISHOP] <= 1; ++c[BLACK_DARK_BISHOP])
                  for (c[WHITE_KNIGHT] = 0; c[WHITE_KNIGHT] <= 2; ++c[WHITE_KNIGHT])
                    for (c[BLACK_KNIGHT] = 0; c[BLACK_KNIGHT] <= 2; ++c[BLACK_KNIGHT])
                      for (c[WHITE_PAWN] = 0; c[WHITE_PAWN] <= 8; ++c[WHITE_PAWN])
                        for (c[BLACK_PAWN] = 0; c[BLACK_PAWN] <= 8; ++c[BLACK_PAWN]) {
                          const int i = index_of_counts(c);
                          ASSERT_GE(i, 0);
                          ASSERT_LT(i, MATERIAL_TABLE_ENTRIES);
                          ++visits[size_t(i)];
                          ref[size_t(i)] = compute_material_entry(c);
                        }
  for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) ASSERT_EQ(visits[size_t(i)], 1) << i;
  for (size_t k = 0; k < material_correction_count; ++k) {
    MaterialEntry& e = ref[size_t(material_corrections[k].index)];
    e.score = int16_t(e.score + int16_t(material_corrections[k].delta));
  }
  // Compare the raw bytes, padding and all, and report the first difference.
  const unsigned char* got = reinterpret_cast<const unsigned char*>(material_table);
  const unsigned char* want = reinterpret_cast<const unsigned char*>(ref.data());
  for (size_t b = 0; b < MATERIAL_TABLE_BYTES; ++b)
    ASSERT_EQ(got[b], want[b]) << "entry " << b / sizeof(MaterialEntry) << " byte " << b % sizeof(MaterialEntry);
}

// A child maps the main process's table instead of building one.
TEST_F(MaterialTest, ChildSeesTheSameTable) {
  MaterialEntry* own = material_table;
  is_child = 1;
  is_main = 0;
  init_material_region();
  MaterialEntry* child_view = material_table;
  is_child = 0;
  is_main = 1;
  material_table = own;
  ASSERT_NE(child_view, nullptr);
  EXPECT_NE(child_view, own);
  EXPECT_EQ(std::memcmp(child_view, own, MATERIAL_TABLE_BYTES), 0);
  own[5].score = int16_t(own[5].score + 1);  // one region: a write shows in both views
  EXPECT_EQ(child_view[5].score, own[5].score);
  own[5].score = int16_t(own[5].score - 1);
  shm_unmap(child_view, MATERIAL_TABLE_BYTES);
}

TEST(MaterialRegionDeathTest, ChildWithoutRegionExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        is_child = 1;
        is_main = 0;
        owner_id = 0x7ffffff0;  // no main process made a region under this id
        init_material_region();
      },
      ::testing::ExitedWithCode(1), "VORN_MATERIAL_");
}

Board board_from(const char* white, const char* black) {
  Board b{};
  int counts[16] = {};
  add_letters(counts, white, WHITE);
  add_letters(counts, black, BLACK);
  int sq = 0;
  for (int code = 2; code < 14; ++code)
    for (int k = 0; k < counts[code]; ++k) b.bitboards[code] |= square_bb(sq++);  // squares do not matter here
  b.bitboards[WHITE_KING] = square_bb(62);
  b.bitboards[BLACK_KING] = square_bb(63);
  return b;
}

TEST(MaterialIndex, UnusualMaterialRules) {
  struct Case {
    const char* white;
    const char* black;
    bool unusual;
  };
  const Case cases[] = {
      {"KQRRLDNNPPPPPPPP", "KQRRLDNNPPPPPPPP", false},
      {"KQQRRLDNN", "KQQRRLDNN", false},
      {"KNNN", "K", true},
      {"K", "KNNN", true},
      {"KLL", "K", true},
      {"K", "KDD", true},
      {"KLD", "KLD", false},
      {"KRRR", "K", true},
      {"K", "KQQQ", true},
      {"KQQ", "KPPPPPPPP", false},
      {"KPPPPPPPPP", "K", true},  // more pawns than a game has would run past the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.white) + " v " + c.black);
    const Board b = board_from(c.white, c.black);
    const uint32_t index = board_material_index(b);
    EXPECT_EQ((index & UNUSUAL_MATERIAL) != 0, c.unusual);
    EXPECT_EQ(material_in_range(b), !c.unusual);
    // The bits below the flag are the plain weighted sum either way.
    EXPECT_EQ(int(index & ~UNUSUAL_MATERIAL), index_of(c.white, c.black));
  }
  EXPECT_EQ(UNUSUAL_MATERIAL, 1u << 30);
  // Taking the extra knight off a flagged index gives the in-range index.
  const uint32_t three = board_material_index(board_from("KNNN", "KP")) & ~UNUSUAL_MATERIAL;
  EXPECT_EQ(three - material_weight[WHITE_KNIGHT], board_material_index(board_from("KNN", "KP")));
}

}  // namespace
