// The two bit-count builds agree on every output, and the evaluation is
// colour-symmetric: a position and its colour-mirrored twin get the same
// side-to-move score and mirrored attack sets.
#include <gtest/gtest.h>

#include "eval/pawns.h"
#include "eval_test_support.h"

using namespace eval_test;

namespace {

struct Outputs {
  uint64_t eval_key;
  Bitboard attacked_by[2], pawn_attacks_by[2], passed_pawns, pin_xray[2], threats;
  int static_score;
};

Outputs capture() {
  const PlyState* st = cur_state;
  return {st->eval_key,     {st->attacked_by[0], st->attacked_by[1]}, {st->pawn_attacks_by[0], st->pawn_attacks_by[1]},
          st->passed_pawns, {st->pin_xray[0], st->pin_xray[1]},       st->threats,
          st->static_score};
}

// Forces the pawn evaluation to run again in the build under test.
void drop_pawn_entry() {
  PawnEntry* e = pawn_entry(cur_state->pawn_king_key);
  e->key = ~cur_state->pawn_king_key;
}

Bitboard flip(Bitboard b) { return __builtin_bswap64(b); }

std::vector<std::string> sample() {
  auto fens = read_fens(std::string(VORN_DATA_DIR) + "/eval_sample.epd");
  EXPECT_GE(fens.size(), 2000u) << "sample file missing or short";
  return fens;
}

bool cpu_has_popcnt() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

}  // namespace

TEST(EvalBuilds, SameOutputsOverSample) {
  if (!cpu_has_popcnt()) GTEST_SKIP() << "processor lacks popcnt";
  int compared = 0;
  for (const std::string& fen : sample()) {
    if (!load(fen)) continue;
    drop_pawn_entry();
    evaluate_fresh(true);
    const Outputs hw = capture();
    drop_pawn_entry();
    evaluate_fresh(false);
    const Outputs sw = capture();
    ASSERT_EQ(hw.static_score, sw.static_score) << fen;
    ASSERT_EQ(hw.eval_key, sw.eval_key) << fen;
    ASSERT_EQ(hw.eval_key, cur_state->hash_key) << fen;
    for (int c = 0; c < 2; c++) {
      ASSERT_EQ(hw.attacked_by[c], sw.attacked_by[c]) << fen;
      ASSERT_EQ(hw.pawn_attacks_by[c], sw.pawn_attacks_by[c]) << fen;
      ASSERT_EQ(hw.pin_xray[c], sw.pin_xray[c]) << fen;
    }
    ASSERT_EQ(hw.passed_pawns, sw.passed_pawns) << fen;
    ASSERT_EQ(hw.threats, sw.threats) << fen;
    compared++;
  }
  EXPECT_GT(compared, 2000);
}

// A second call in the same ply slot must be a pure key comparison.
TEST(EvalBuilds, RepeatedCallLeavesRecordUnchanged) {
  for (const char* fen :
       {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", "8/8/4k3/8/2p5/8/1P3K2/8 b - -"}) {
    ASSERT_TRUE(load(fen));
    evaluate();
    PlyState before = *cur_state;
    // Poison an output: a real re-evaluation would rewrite it.
    cur_state->threats = ~Bitboard(0);
    before.threats = ~Bitboard(0);
    evaluate();
    EXPECT_EQ(std::memcmp(&before, cur_state, sizeof(PlyState)), 0) << fen;
  }
}

// Where a rule is itself not colour-symmetric, the mirrored twin may score
// differently. The allowed exceptions, each recognised by its own condition:
//  1. The material correction list has two records without a mirrored
//     partner (K Q R R + 4 pawns against K Q R B + 3 pawns, for either bishop
//     colour), so those two materials and their twins are skipped.
//  2. The pawn structure pairs a passed pawn only with the first two passed
//     pawns found earlier, and both colours walk their pawns by increasing
//     square (white from the back, black from the front), so with three or
//     more passed pawns of one side the connected-passer bonus can differ.
namespace {

int count(int code) { return __builtin_popcountll(board.bitboards[code]); }

bool matches(const char* white, const char* black) {
  // counts in order P N LB DB R Q
  const int codes[6] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_LIGHT_BISHOP, WHITE_DARK_BISHOP, WHITE_ROOK, WHITE_QUEEN};
  for (int i = 0; i < 6; i++)
    if (count(codes[i]) != white[i] - '0' || count(codes[i] + 1) != black[i] - '0') return false;
  return true;
}

bool uncorrected_material_pair() {
  // White K Q R R PPPP against black K Q R B PPP (light or dark bishop), or the twin.
  return matches("400021", "301011") || matches("400021", "300111") || matches("301011", "400021") ||
         matches("300111", "400021");
}

int passed_count(int colour) {
  return __builtin_popcountll(pawn_entry(cur_state->pawn_king_key)->passer_files[colour]);
}

}  // namespace

TEST(EvalSymmetry, MirroredTwinScoresTheSame) {
  int compared = 0, excused = 0;
  for (const std::string& fen : sample()) {
    if (!load(fen)) continue;
    evaluate_fresh();
    const Outputs a = capture();
    const bool correction = uncorrected_material_pair();
    const bool many_passers = passed_count(WHITE) >= 3 || passed_count(BLACK) >= 3;
    const std::string twin = mirror_fen(fen);
    ASSERT_TRUE(load(twin));
    evaluate_fresh();
    const Outputs b = capture();
    // The attack picture never depends on an asymmetric rule.
    for (int c = 0; c < 2; c++) {
      ASSERT_EQ(a.attacked_by[c], flip(b.attacked_by[c ^ 1])) << fen;
      ASSERT_EQ(a.pawn_attacks_by[c], flip(b.pawn_attacks_by[c ^ 1])) << fen;
      ASSERT_EQ(a.pin_xray[c], flip(b.pin_xray[c ^ 1])) << fen;
    }
    ASSERT_EQ(a.passed_pawns, flip(b.passed_pawns)) << fen;
    ASSERT_EQ(a.threats, flip(b.threats)) << fen;
    if (a.static_score != b.static_score) {
      if (correction || many_passers) {
        excused++;
        continue;
      }
      ADD_FAILURE() << fen << " scores " << a.static_score << ", its twin " << twin << " scores " << b.static_score;
    }
    compared++;
  }
  EXPECT_GT(compared, 2000);
  RecordProperty("excused", excused);
}

// The first exception is real: the unpaired correction shows in the scores.
TEST(EvalSymmetry, UnpairedCorrectionIsRecognised) {
  const std::string fen = "1q1rk1b1/ppp5/8/8/8/8/PPPP4/1Q1RKR2 w - -";
  ASSERT_TRUE(load(fen));
  ASSERT_TRUE(uncorrected_material_pair());
  evaluate_fresh();
  const int a = cur_state->static_score;
  ASSERT_TRUE(load(mirror_fen(fen)));
  ASSERT_TRUE(uncorrected_material_pair());
  evaluate_fresh();
  EXPECT_NE(a, cur_state->static_score);
}
