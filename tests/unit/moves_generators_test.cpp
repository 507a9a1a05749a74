// The generators: the documented examples, and for positions reached by
// random legal play, agreement with a plain reference generator (every
// generated move pseudo-legal, no duplicates, and the legal ones exactly the
// legal moves but for the promotions the generators leave out).
#include <set>

#include "board/history.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "moves_reference.h"
#include "moves_support.h"

using namespace moves_test;

namespace {

// Drops the scores and keeps the list order, which several tests compare. The range is half open,
// so the terminating 0 at `end` is not copied.
std::vector<Move> moves_of(const ScoredMove* begin, const ScoredMove* end) {
  std::vector<Move> v;
  for (const ScoredMove* p = begin; p < end; p++) v.push_back(scored_move(*p));
  return v;
}

// Sets the mask first because it is an input the generator takes from the current record, not an
// argument. The list is written into that same record, so a second call overwrites the first;
// returning a copied vector lets callers hold several results at once.
template <int Us> std::vector<Move> generate(ScoredMove* (*gen)(ScoredMove*), Bitboard target_mask) {
  cur_state->target_mask = target_mask;
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = gen(list);
  // A generator returns a pointer to the 0 entry that closes its list, not one past it.
  EXPECT_EQ(*end, 0) << "list not terminated";
  return moves_of(list, end);
}

// Side to move is 0 for white and 1 for black, so `^ 1` picks the enemy's occupancy and the plain
// truth test picks the template instance.
std::vector<Move> captures() {
  const Bitboard enemy = board.bitboards[cur_state->side_to_move ^ 1];
  return cur_state->side_to_move ? generate<BLACK>(gen_captures<BLACK>, enemy)
                                 : generate<WHITE>(gen_captures<WHITE>, enemy);
}
std::vector<Move> quiets() {
  return cur_state->side_to_move ? generate<BLACK>(gen_quiet_moves<BLACK>, 0)
                                 : generate<WHITE>(gen_quiet_moves<WHITE>, 0);
}
// The default mask has every bit set, so each destination counts as a target and no evasion is
// held back. A narrower mask gives the restricted list.
std::vector<Move> evasions(Bitboard mask = ~Bitboard(0)) {
  return cur_state->side_to_move ? generate<BLACK>(gen_evasions<BLACK>, mask)
                                 : generate<WHITE>(gen_evasions<WHITE>, mask);
}
// The mask works the other way round here: squares in it are excluded as destinations, whereas for
// captures and evasions it names the wanted ones.
std::vector<Move> checks(Bitboard mask) {
  return cur_state->side_to_move ? generate<BLACK>(gen_checks<BLACK>, mask) : generate<WHITE>(gen_checks<WHITE>, mask);
}

// Reads the attack sets stored in the current record, so they must belong to the position on the
// board. The random-position tests call fill_attack_sets() before asking.
bool in_check() {
  const int us = cur_state->side_to_move;
  return (cur_state->attacked_by[us ^ 1] & board.bitboards[WHITE_KING + us]) != 0;
}

// No captures; the pushes by target square, each double push before the
// single push of the same pawn, then the knights.
TEST(Generators, StartPosition) {
  const struct {
    const char* fen;
    std::vector<std::string> quiet;
  } cases[] = {
      {START_FEN, {"a2a4", "a2a3", "b2b4", "b2b3", "c2c4", "c2c3", "d2d4", "d2d3", "e2e4", "e2e3",
                   "f2f4", "f2f3", "g2g4", "g2g3", "h2h4", "h2h3", "b1a3", "b1c3", "g1f3", "g1h3"}},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
       {"a7a5", "a7a6", "b7b5", "b7b6", "c7c5", "c7c6", "d7d5", "d7d6", "e7e5", "e7e6",
        "f7f5", "f7f6", "g7g5", "g7g6", "h7h5", "h7h6", "b8a6", "b8c6", "g8f6", "g8h6"}},
  };
  for (const auto& c : cases) {
    load(c.fen);
    EXPECT_TRUE(captures().empty()) << c.fen;
    // Vectors are compared unsorted, so this pins the generation order as well as the set of
    // moves.
    EXPECT_EQ(texts(quiets()), c.quiet) << c.fen;
  }
}

TEST(Generators, PromotionCapturesAndKnightChecks) {
  load("r7/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
  cur_state->target_mask = board.bitboards[BLACK];
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = gen_captures<WHITE>(list);
  // Three moves from one pawn: queen and knight by pushing, queen by taking the rook. Rook and
  // bishop promotions are left out.
  ASSERT_EQ(end - list, 3);
  EXPECT_EQ(text(scored_move(list[0])), "b7b8q");
  EXPECT_EQ(scored_score(list[0]), 0x2100);
  EXPECT_EQ(text(scored_move(list[1])), "b7b8n");
  EXPECT_EQ(scored_score(list[1]), 0);
  EXPECT_EQ(text(scored_move(list[2])), "b7a8q");
  // The high byte 57 exceeds the push's 0x21, which is 33, so the capturing promotion sorts ahead
  // of the plain one although it is generated later.
  EXPECT_EQ(scored_score(list[2]) >> 8, 57);
}

// The high byte is the victim's rank times 8 plus the attacker's rank. Attacker ranks stop at 7
// and so cannot outweigh a better victim: pawn takes queen gives 4 * 8 + 6 = 38, king takes rook 3
// * 8 + 7 = 31, queen takes pawn 1 * 8 + 2 = 10.
TEST(Generators, CaptureScoresOrderVictimThenAttacker) {
  struct Case {
    int attacker, victim, high_byte;
  };
  const Case cases[] = {
      {WHITE_PAWN, BLACK_QUEEN, (4 << 3) | 6},
      {WHITE_QUEEN, BLACK_PAWN, (1 << 3) | 2},
      {WHITE_KING, BLACK_ROOK, (3 << 3) | 7},
      {WHITE_DARK_BISHOP, BLACK_KNIGHT, (2 << 3) | 4},
      {BLACK_KNIGHT, WHITE_LIGHT_BISHOP, (2 << 3) | 5},
      {0, BLACK_ROOK, 3 << 3},
      {WHITE_KING, EMPTY, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_order[c.attacker][c.victim], c.high_byte << 24);
}

TEST(Generators, KingDoesNotStepBackAlongCheckingLine) {
  load("4k3/8/4r3/8/4K3/8/8/8 w - - 0 1");
  const auto moves = texts(evasions());
  // The king itself shields e3 from the rook on e6, so an attack set built with the king in place
  // can miss that square. The generator has to extend the line through the king.
  EXPECT_EQ(std::count(moves.begin(), moves.end(), "e4e3"), 0);
  EXPECT_EQ(std::count(moves.begin(), moves.end(), "e4e5"), 0);
  // The raw evasions are compared without a legality filter, so here the generator must produce no
  // illegal move at all.
  EXPECT_EQ(ref::sorted(evasions()), ref::sorted(ref::legal_moves(ref::current())));
}

TEST(Generators, DoubleCheckGivesOnlyKingMoves) {
  // Rook e8 and knight d3 both check; the bishop could take the knight in a single check.
  load("4r1k1/8/8/8/8/3n4/8/1B2K3 w - - 0 1");
  ASSERT_TRUE(in_check());
  const auto moves = evasions();
  for (Move m : moves) EXPECT_EQ(move_from(m), sq("e1")) << text(m);
  EXPECT_EQ(texts(ref::sorted(moves)), texts(ref::sorted(ref::legal_moves(ref::current()))));
  const auto t = texts(moves);
  // The rook covers e2 along the file and the knight covers f2.
  for (const char* bad : {"e1e2", "e1f2"}) EXPECT_EQ(std::count(t.begin(), t.end(), bad), 0) << bad;
}

TEST(Generators, ChecksAvoidTargetMask) {
  // Qxf7+, Bxf7+ and Nxc7+ capture; Nd6+ is quiet.
  load("rnbqkbnr/pppp1ppp/8/1N2p3/2B1P3/5Q2/PPPP1PPP/R1B1K1NR w KQkq - 0 1");
  const Bitboard enemy = board.bitboards[BLACK];
  bool capture_seen = false;
  for (Move m : checks(0)) capture_seen |= board.squares[move_to(m)] != 0;
  EXPECT_TRUE(capture_seen) << "with an empty mask the capturing checks are generated";
  const auto restricted = checks(enemy);
  EXPECT_FALSE(restricted.empty());
  for (Move m : restricted) EXPECT_FALSE(enemy & square_bb(move_to(m))) << text(m);
  const auto t = texts(restricted);
  EXPECT_EQ(std::count(t.begin(), t.end(), "b5d6"), 1);
}

TEST(Generators, DiscoveredChecksComeFirst) {
  // The d4 knight uncovers the b2 bishop's check; the rook can check directly.
  load("7k/8/8/8/3N4/8/1B6/R5K1 w - - 0 1");
  cur_state->target_mask = board.bitboards[BLACK];
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = gen_checks<WHITE>(list);
  ASSERT_GT(end - list, 2);
  int discovered = 0;
  for (ScoredMove* p = list; p < end; p++) {
    const bool from_knight = move_from(scored_move(*p)) == sq("d4");
    if (from_knight) {
      // The index equals the number found so far only if no other kind of move came earlier, so
      // one direct check in front of a knight move fails this.
      EXPECT_EQ(p - list, discovered) << "discovered checks lead the list";
      EXPECT_GE(scored_score(*p), 0x4000);
      discovered++;
    }
  }
  EXPECT_EQ(discovered, 8);  // every knight move leaves the diagonal
}

TEST(Generators, GainMovesFollowQuietOrderAndMargin) {
  load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1");
  std::mt19937 rng(7);
  // Gains run from -100 to 99 and are filed by moving piece and the low 12 bits of the move, its
  // from and to squares. The fixed seed makes every run use the same values.
  for (Move m : quiets()) GainTable[board.squares[move_from(m)]][m & 0xFFF] = int16_t(int(rng() % 200) - 100);
  // The outer margins cover the extremes: -200 lets every move through and 101 lets none through,
  // which must give an empty list.
  for (int margin : {-200, -20, 0, 35, 101}) {
    cur_state->gain_margin = margin;
    std::vector<ScoredMove> expected;
    for (Move m : quiets()) {
      const int g = GainTable[board.squares[move_from(m)]][m & 0xFFF];
      // The margin is inclusive. Adding 0x4000 keeps the upper half positive for negative gains:
      // -100 becomes 16284, and a gain of 35 at margin 35 is kept as 16419. The move stays in the
      // low 16 bits.
      if (g >= margin) expected.push_back(ScoredMove(uint32_t(g + 0x4000) << 16 | m));
    }
    cur_state->target_mask = 0;
    ScoredMove* list = cur_state->move_list;
    ScoredMove* end = gen_gain_moves<WHITE>(list);
    EXPECT_EQ(std::vector<ScoredMove>(list, end), expected) << "margin " << margin;
  }
  // The gain table is global, so the random values must not leak into later tests.
  clear_gain_table();
}

// ---- random legal play against the reference generator ----

struct Sample {
  // Counts how often the random walk met each special case, so that a passing comparison can be
  // shown to have covered them.
  int positions = 0, in_check = 0, promotions = 0, castles = 0, en_passant = 0;
};

// Takes the vector by value because it sorts, leaving the caller's order untouched. Equal moves
// end up side by side, where adjacent_find sees them.
bool has_duplicates(std::vector<Move> v) {
  std::sort(v.begin(), v.end());
  return std::adjacent_find(v.begin(), v.end()) != v.end();
}

// The generators may emit moves that leave their own king attacked. Filtering them here lets the
// rest be compared with the reference's legal moves.
std::vector<Move> legal_of(const std::vector<Move>& moves) {
  std::vector<Move> out;
  for (Move m : moves)
    if (is_legal(m)) out.push_back(m);
  return out;
}

// Visits some thirty thousand positions: random games from every perft position.
template <class Check> void for_random_positions(Check check, int games_per_start = 6, int plies = 40) {
  // A fixed seed repeats the same games each run, so a failing position can be reproduced.
  std::mt19937 rng(12345);
  std::vector<std::string> starts;
  for (const char* f : {"perft.epd", "perftsuite.epd"})
    for (const auto& p : read_perft_file(f)) starts.push_back(p.fen);
  // Without this an empty or unread position file would let every test built on the walk run over
  // nothing.
  ASSERT_GT(starts.size(), 100u);
  for (const std::string& fen : starts)
    for (int g = 0; g < games_per_start; g++) ref::random_walk(fen.c_str(), plies, rng, check);
}

TEST(Generators, AgreeWithReferenceOnRandomPositions) {
  // The gain comparison below relies on every table entry being 0, whatever ran earlier.
  clear_gain_table();
  Sample s;
  for_random_positions([&] {
    // Must come first: in_check() and the generators work from the attack sets in this record.
    fill_attack_sets();
    const ref::Pos p = ref::current();
    const std::vector<Move> legal = ref::legal_moves(p);
    std::vector<Move> expected;
    for (Move m : legal) {
      // The two branches omit different promotions. In check just the queen promotion is expected;
      // otherwise the reference helper decides which ones the capture and quiet lists leave out.
      if (in_check() ? is_promotion(m) && (m & 0xF000) != MOVE_PROMO_Q : ref::omitted_promotion(p, m)) continue;
      expected.push_back(m);
      s.promotions += is_promotion(m);
      s.castles += (m & 0xF000) == MOVE_CASTLE;
      s.en_passant += (m & 0xF000) == MOVE_EP;
    }
    std::vector<Move> generated;
    if (in_check()) {
      s.in_check++;
      generated = evasions();
    } else {
      generated = captures();
      const std::vector<Move> quiet = quiets();
      for (Move m : quiet) {
        EXPECT_EQ(board.squares[move_to(m)], 0) << text(m);
        generated.push_back(m);
      }
      // With every gain value at 0 and no margin the gain generator is the quiet one.
      cur_state->gain_margin = -32768;
      ScoredMove* list = cur_state->move_list;
      ScoredMove* end = p.side ? gen_gain_moves<BLACK>(list) : gen_gain_moves<WHITE>(list);
      EXPECT_EQ(moves_of(list, end), quiet) << current_fen();
      // The unscored walk (perft's) gives the same moves in the same order.
      end = p.side ? gen_quiet_moves_unscored<BLACK>(list) : gen_quiet_moves_unscored<WHITE>(list);
      EXPECT_EQ(moves_of(list, end), quiet) << current_fen();
      for (ScoredMove* q = list; q < end; q++) EXPECT_EQ(scored_score(*q), 0);
    }
    s.positions++;
    // Checked before the legality filter, which could otherwise hide a malformed move by
    // discarding it. The duplicate test likewise covers moves that turn out to be illegal.
    for (Move m : generated) EXPECT_TRUE(is_pseudo_legal(m)) << current_fen() << " " << text(m);
    EXPECT_FALSE(has_duplicates(generated)) << current_fen();
    EXPECT_EQ(texts(ref::sorted(legal_of(generated))), texts(ref::sorted(expected))) << current_fen();
    ASSERT_FALSE(HasFailure()) << current_fen();
  });
  printf("positions %d, in check %d, promotions %d, castles %d, en passant %d\n", s.positions, s.in_check, s.promotions,
         s.castles, s.en_passant);
  // The sample must reach the special moves for the comparison to mean much.
  EXPECT_GT(s.positions, 20000);
  EXPECT_GT(s.in_check, 100);
  EXPECT_GT(s.promotions, 50);
  EXPECT_GT(s.castles, 100);
  EXPECT_GT(s.en_passant, 10);
}

// With a restricted target_mask the evasions keep the captures of masked
// pieces, the queen promotions (pushes and captures) and en passant of a
// masked checker, and drop every other non-capture.
TEST(Generators, RestrictedEvasionsOnRandomPositions) {
  std::mt19937 rng(5);
  int nodes = 0;
  for_random_positions([&] {
    fill_attack_sets();
    if (!in_check()) return;
    const ref::Pos p = ref::current();
    const int them = p.side ^ 1;
    // Chooses what to take out of the targets: nothing, the enemy pawns, or the enemy pawns and
    // knights. Dropping the checking piece's kind means its capture should vanish from the list.
    const Bitboard drop[3] = {0, board.bitboards[WHITE_PAWN + them],
                              board.bitboards[WHITE_PAWN + them] | board.bitboards[WHITE_KNIGHT + them]};
    const Bitboard mask = board.bitboards[them] & ~drop[rng() % 3];
    std::vector<Move> expected;
    for (Move m : ref::legal_moves(p)) {
      const int flag = m & 0xF000;
      if (is_promotion(m) && flag != MOVE_PROMO_Q) continue;
      // A move stays for one of three reasons. En passant needs its own because it lands on an
      // empty square: `^ 8` flips the lowest rank bit, turning rank 6 into 5 or rank 3 into 4,
      // where the captured pawn stands.
      if ((mask & square_bb(move_to(m))) || flag == MOVE_PROMO_Q ||
          (flag == MOVE_EP && (mask & square_bb(move_to(m) ^ 8))))
        expected.push_back(m);
    }
    const std::vector<Move> generated = evasions(mask);
    EXPECT_FALSE(has_duplicates(generated)) << current_fen();
    EXPECT_EQ(texts(ref::sorted(legal_of(generated))), texts(ref::sorted(expected))) << current_fen();
    nodes++;
    ASSERT_FALSE(HasFailure());
  });
  EXPECT_GT(nodes, 1000);
}

TEST(Generators, ChecksAreSoundOnRandomPositions) {
  int total = 0;
  for_random_positions([&] {
    fill_attack_sets();
    if (in_check()) return;
    const ref::Pos p = ref::current();
    // The first mask forbids captures and the second allows them, so both uses of the generator
    // are checked.
    const Bitboard masks[2] = {board.bitboards[p.side ^ 1], 0};
    for (Bitboard mask : masks) {
      const std::vector<Move> moves = checks(mask);
      EXPECT_FALSE(has_duplicates(moves)) << current_fen();
      for (Move m : moves) {
        EXPECT_TRUE(is_pseudo_legal(m)) << current_fen() << " " << text(m);
        EXPECT_TRUE(ref::checks(p, m)) << current_fen() << " " << text(m);
        EXPECT_FALSE(mask & square_bb(move_to(m))) << current_fen() << " " << text(m);
        // Values from 0x1000 up carry a flag in the top four bits, so this rules out castling and
        // en passant as well as promotions.
        EXPECT_FALSE(is_promotion(m) || m >= 0x1000) << text(m);
        total++;
      }
    }
    ASSERT_FALSE(HasFailure()) << current_fen();
  });
  EXPECT_GT(total, 1000);
}

// Every ordinary legal check that does not capture a target and is not a
// double push, promotion, castling or en passant is found.
TEST(Generators, ChecksAreCompleteForPlainMoves) {
  for_random_positions([&] {
    fill_attack_sets();
    if (in_check()) return;
    const ref::Pos p = ref::current();
    const Bitboard mask = board.bitboards[p.side ^ 1];
    // Sorted because binary_search below requires it. Only missing moves are looked for here;
    // wrong extra ones are the soundness test's concern.
    const std::vector<Move> found = ref::sorted(checks(mask));
    for (Move m : ref::legal_moves(p)) {
      if (m >= 0x1000 || (mask & square_bb(move_to(m))) || !ref::checks(p, m)) continue;
      const int piece = board.squares[move_from(m)];
      // Piece codes below WHITE_KNIGHT are pawns, and a distance of 16 squares is two ranks, so
      // this skips double pushes.
      if (piece < WHITE_KNIGHT && std::abs(move_to(m) - move_from(m)) == 16) continue;
      EXPECT_TRUE(std::binary_search(found.begin(), found.end(), m)) << current_fen() << " " << text(m);
    }
    ASSERT_FALSE(HasFailure());
  });
}

TEST(Generators, FillMatchesEvaluation) {
  int n = 0;
  for_random_positions(
      [&] {
        // Clearing the key makes evaluate() compute the sets afresh instead of accepting what the
        // record already holds.
        cur_state->eval_key = 0;
        evaluate();
        // Copied because the fill writes its results into the same record.
        const PlyState e = *cur_state;
        fill_attack_sets();
        for (int c = 0; c < 2; c++) {
          EXPECT_EQ(cur_state->attacked_by[c], e.attacked_by[c]) << current_fen() << " colour " << c;
          EXPECT_EQ(cur_state->pawn_attacks_by[c], e.pawn_attacks_by[c]) << current_fen() << " colour " << c;
          EXPECT_EQ(cur_state->pin_xray[c], e.pin_xray[c]) << current_fen() << " colour " << c;
        }
        n++;
        ASSERT_FALSE(HasFailure());
      },
      1, 20);
  EXPECT_GT(n, 2000);
}

// A fill over a record that still holds another position's evaluation must
// not let that evaluation's cache come back with this position's sets.
TEST(Generators, FillDropsAnotherPositionsEvaluation) {
  load(START_FEN);
  // Both moves start from the same position, so both resulting positions use the same ply record
  // in turn. That sharing is what the test depends on.
  const Move to_b = mv("g1f3"), to_c = mv("e2e4");
  make_move<WHITE>(to_b);
  cur_state->eval_key = 0;
  evaluate();
  const PlyState evaluated = *cur_state;
  unmake_move<WHITE>(to_b);
  make_move<WHITE>(to_c);
  // Puts the second position's sets into the record that still holds the first position's
  // evaluation.
  fill_attack_sets();
  unmake_move<WHITE>(to_c);
  make_move<WHITE>(to_b);
  // The key is deliberately not cleared this time. If the fill had left the first position's key
  // in place, evaluate() would accept the record as current and the second position's attack sets
  // would show up below.
  evaluate();
  for (int c = 0; c < 2; c++) {
    EXPECT_EQ(cur_state->attacked_by[c], evaluated.attacked_by[c]);
    EXPECT_EQ(cur_state->pin_xray[c], evaluated.pin_xray[c]);
  }
  EXPECT_EQ(cur_state->static_score, evaluated.static_score);
  unmake_move<WHITE>(to_b);
}

}  // namespace
