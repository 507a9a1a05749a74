// is_pseudo_legal, gives_check, see_at_least and answers_threat: tables of
// cases, and over random play agreement with the reference generator where
// the predicates are meant to be exact.
#include <set>

#include "board/movetest.h"
#include "moves_reference.h"
#include "moves_support.h"

using namespace moves_test;

namespace {

// One row is a position, a move in text form, the expected answer and a reason that is printed on
// failure. The pseudo-legality and the check tables share this type, so the meaning of the
// expected value depends on the predicate the test calls. Each row is loaded as a fresh position
// before its move is parsed, and rows do not depend on each other. Further down, random walks
// compare the same two predicates with the reference generator, which covers positions that the
// tables do not.
struct MoveCase {
  const char* fen;
  const char* move;
  bool expected;
  const char* why;
};

TEST(PseudoLegal, Cases) {
  // Many rows come in pairs that differ in one feature, so a failure points at a single rule. Two
  // limits matter to callers: a pinned piece may move here, since pins are left to the legality
  // test, but a king step onto an attacked square is already refused. For long castling b1 must be
  // empty but may be attacked, because the king does not cross it.
  const MoveCase cases[] = {
      {START_FEN, "e2e4", true, "double push"},
      {START_FEN, "g1f3", true, "knight"},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e3", false, "pawn push onto an occupied square"},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e4", false, "double push onto an occupied square"},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", false, "double push over an occupied square"},
      {"4k3/8/8/8/8/8/4P3/4K2R w - - 0 1", "e1g1", false, "castling after the right was lost"},
      {"4k3/8/8/8/8/8/4P3/4K1NR w K - 0 1", "e1g1", false, "castling with g1 occupied"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true, "long castling"},
      {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false, "long castling with b1 occupied"},
      {"4k3/8/8/8/8/8/6p1/4K2R w K - 0 1", "e1g1", false, "castling through f1 attacked by a pawn"},
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true, "b1 attacked does not stop long castling"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1f1", true, "king steps to a safe square"},
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1f1", false, "king steps onto an attacked square"},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", true, "pinned knight: pins are not tested"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true, "rook along a free file"},
      {"4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", "a1a8", false, "rook through a piece"},
      {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a1a8", false, "bishop along a file"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e8e7", false, "moving the enemy's piece"},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1e2", true, "queen diagonal"},
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", true, "queen captures queen"},
      {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", "f1e1", false, "capturing our own king"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true, "en passant"},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true, "promotion"},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", false, "reaching the last rank without promoting"},
      {"4k3/8/8/8/8/1P6/8/4K3 w - - 0 1", "b3b4q", false, "promotion flag before the last rank"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1e2", true, "knight jump"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1g3", false, "knight cannot slide"},
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1q", true, "black promotion"},
      {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", "e8e7", true, "black king"},
  };
  for (const MoveCase& c : cases) {
    // The position must be loaded before mv reads the text, because the text e5d6 does not say
    // that it is en passant; only the board does.
    load(c.fen);
    EXPECT_EQ(is_pseudo_legal(mv(c.move)), c.expected) << c.why << ": " << c.fen << " " << c.move;
  }
}

// En passant by a pawn that does not attack the target square: a stored move
// of another position must not be played.
TEST(PseudoLegal, EnPassantNeedsAnAdjacentPawn) {
  load("4k3/8/8/3pP2P/8/8/8/4K3 w - d6 0 1");
  // The codes are built by hand to force the en-passant flag onto moves that do not deserve it, as
  // a killer stored in another position could carry it.
  EXPECT_TRUE(is_pseudo_legal(make_move_code(sq("e5"), sq("d6"), MOVE_EP)));
  // The h5 pawn stands on the right rank, but it is not on a file next to d6.
  EXPECT_FALSE(is_pseudo_legal(make_move_code(sq("h5"), sq("d6"), MOVE_EP)));
  EXPECT_FALSE(is_pseudo_legal(make_move_code(sq("e5"), sq("e6"), MOVE_EP)));
  // The king on e1 is no pawn, so the flag and the correct target square are not enough.
  EXPECT_FALSE(is_pseudo_legal(make_move_code(sq("e1"), sq("d6"), MOVE_EP)));
  // The pieces stand as before without the h-pawn, but the position has no en-passant field, so
  // the same code must now fail.
  load("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  EXPECT_FALSE(is_pseudo_legal(make_move_code(sq("e5"), sq("d6"), MOVE_EP))) << "no en-passant target";
}

TEST(GivesCheck, Cases) {
  // A piece can check directly or by leaving a line between its own slider and the enemy king. In
  // the e2c3 row the knight opens the e-file for the rook, while e2e4 keeps the file closed.
  // Castling is a known gap: after e1g1 the rook on f1 does attack the king on f8, yet the
  // expected answer is false, so callers must not take false as proof for castling.
  const MoveCase cases[] = {
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true, "promotion checks along the last rank"},
      {"6nk/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", false, "a piece on g8 blocks the rank"},
      {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6d7", true, "pawn check"},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1d2", false, "knight move without check"},
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", "d1f2", false, "knight far from the king"},
      {"4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", "d5f6", true, "knight check"},
      {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a1b2", false, "bishop off the king's diagonals"},
      {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", "d1a4", true, "bishop check"},
      {"4k3/3p4/8/8/8/8/8/3BK3 w - - 0 1", "d1a4", false, "bishop check blocked"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true, "rook check along the rank"},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", true, "queen diagonal check"},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d7", true, "queen adjacent check"},
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", true, "discovered by the knight"},
      {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e2e4", false, "the pawn stays on the line"},
      {"4k3/8/8/8/8/5P2/8/1B4K1 w - - 0 1", "f3f4", false, "pawn that does not shield anything"},
      {"7k/8/8/8/8/2P5/8/B5K1 w - - 0 1", "c3c4", true, "pawn leaves the diagonal"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false, "castling checks are not recognised"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "h1h8", true, "rook check from afar"},
      {"3k4/8/8/8/8/8/8/4K3 b - - 0 1", "d8d7", false, "king move"},
      {"4k2q/8/8/8/8/8/8/4K3 b - - 0 1", "h8h4", true, "black queen check"},
  };
  for (const MoveCase& c : cases) {
    load(c.fen);
    EXPECT_EQ(gives_check(mv(c.move)), c.expected) << c.why << ": " << c.fen << " " << c.move;
  }
}

// The predicate answers whether the exchange on the destination square nets at least the margin
// for the moving side. Some moves pass without any counting, whatever the margin is, so true does
// not prove a gain of that size.
struct SeeCase {
  const char* fen;
  const char* move;
  int margin;
  bool expected;
  const char* why;
};

TEST(StaticExchange, Cases) {
  // With a pawn worth 90, the swap e4d5, c6d5 nets 90 - 90 = 0, which passes margin 0 and fails
  // margin 1. A bishop behind the pawn recaptures and makes it 90 - 90 + 90 = 90, which passes
  // margin 1. The rook that takes a defended knight loses 185, so it fails at 0 and passes at
  // exactly -185: the bound is inclusive. Sliders hidden behind an exchanged piece have to join as
  // soon as the line opens.
  const SeeCase cases[] = {
      {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 0, false, "knight takes a pawn defended by a pawn"},
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 0, true, "knight takes an undefended pawn"},
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 90, true, "an undefended pawn gains 90"},
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 400, true, "an unattacked square passes any margin"},
      {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 0, true, "rook takes an undefended knight"},
      {"4k3/8/4p3/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 0, false, "rook takes a knight defended by a pawn"},
      {"4k3/8/4p3/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", -185, true, "losing 185 is within a -185 margin"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", 0, true, "a quiet king move"},
      {"4k3/8/3p4/8/8/8/8/3QK3 w - - 0 1", "d1d5", 0, true, "a queen to a square nothing attacks"},
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, false, "queen takes a pawn that a pawn defends"},
      // The king recaptures only when nothing else guards the square.
      {"8/8/4k3/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 0, false, "the king recaptures the knight"},
      {"8/8/4k3/4p3/8/5N2/1B6/4K3 w - - 0 1", "f3e5", 0, true, "the bishop guards: the king cannot take"},
      // Queen takes a pawn guarded by the king, our rook behind the queen.
      {"8/8/4k3/4p3/8/8/4Q3/4RK2 w - - 0 1", "e2e5", 0, true, "rook behind the queen: king cannot retake"},
      {"8/8/4k3/4p3/8/8/4Q3/4RK2 w - - 0 1", "e2e5", 1000, true, "whatever the margin"},
      {"8/8/4k3/4p3/8/8/4Q3/5K2 w - - 0 1", "e2e5", 0, false, "without the rook the queen is lost"},
      // Doubled rooks against a defended knight.
      {"4r1k1/8/8/4n3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", 0, true, "the second rook wins the exchange back"},
      {"4r1k1/8/8/4n3/8/8/4R3/6K1 w - - 0 1", "e2e5", 0, false, "a single rook loses the exchange"},
      // Their queen behind their rook joins once the rook has recaptured.
      {"4q1k1/4r3/8/4n3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", 0, false, "their x-ray queen tips the balance"},
      {"6k1/4r3/8/4n3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", 0, true, "without the queen the rooks win"},
      // Our bishop behind the capturing pawn joins at once.
      {"6k1/8/2p5/3p4/4P3/5B2/8/6K1 w - - 0 1", "e4d5", 1, true, "the bishop behind the pawn wins a pawn"},
      {"6k1/8/2p5/3p4/4P3/8/8/6K1 w - - 0 1", "e4d5", 1, false, "the bare pawn swap gains nothing"},
      {"6k1/8/2p5/3p4/4P3/8/8/6K1 w - - 0 1", "e4d5", 0, true, "an even swap passes margin 0"},
      // Our rook behind our second attacker is revealed when that one has captured.
      {"6k1/4r3/2n5/4p3/8/5N2/4R3/4R1K1 w - - 0 1", "f3e5", 0, true, "our x-ray rook has the last word"},
      {"6k1/4r3/2n5/4p3/8/5N2/4R3/6K1 w - - 0 1", "f3e5", 0, false, "without it the knight is lost"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, true, "en passant is always accepted"},
      {"6k1/8/8/8/8/2n5/8/R3K3 b Q - 0 1", "c3d5", 0, true, "black knight to an unattacked square"},
      {"6k1/8/8/8/8/2n5/8/R3K3 b Q - 0 1", "c3b1", 0, false, "black knight to a square the rook guards"},
  };
  for (const SeeCase& c : cases) {
    load(c.fen);
    EXPECT_EQ(see_at_least(mv(c.move), c.margin), c.expected)
        << c.why << ": " << c.fen << " " << c.move << " margin " << c.margin;
  }
}

// A move that uncovers a check always passes.
TEST(StaticExchange, DiscoveringMoveAlwaysPasses) {
  load("4k3/8/8/3p4/8/8/4N3/4R1K1 w - - 0 1");
  // This is the precondition of the test: the knight must be recorded as the piece that stands
  // between our rook and their king.
  ASSERT_TRUE(cur_state->pin_xray[WHITE] & square_bb(sq("e2")));
  EXPECT_TRUE(see_at_least(mv("e2c3"), 0));
  // No exchange could win 5000, so a pass here cannot come from counting material.
  EXPECT_TRUE(see_at_least(mv("e2c3"), 5000));
}

// Raising the margin never turns a failing exchange into a passing one.
TEST(StaticExchange, MonotoneInMarginOnRandomPositions) {
  std::mt19937 rng(99);
  int captures = 0;
  for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                          "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"}) {
    for (int g = 0; g < 20; g++) {
      ref::random_walk(fen, 30, rng, [&] {
        fill_attack_sets();
        for (Move m : ref::legal_moves(ref::current())) {
          // Only moves onto an occupied square are tried, which leaves out en passant, a move that
          // passes at any margin.
          if (!board.squares[move_to(m)]) continue;
          captures++;
          // Starting from true lets the lowest margin give either answer; after that, one failure
          // forbids every later pass.
          bool previous = true;
          // Each capture is tried at 97 margins, from -1200 to 1200 in steps of 25.
          for (int margin = -1200; margin <= 1200; margin += 25) {
            const bool now = see_at_least(m, margin);
            // Only a change from false to true is an error. A capture that passes at every margin,
            // such as one on an unattacked square, is fine.
            EXPECT_FALSE(now && !previous) << current_fen() << " " << text(m) << " margin " << margin;
            previous = now;
          }
        }
      });
    }
  }
  EXPECT_GT(captures, 1000);
}

// The threat is the opponent's move, written as its two squares, or 0 when there is none. The
// expected value tells whether our move does something about it.
struct ThreatCase {
  const char* fen;
  const char* move;
  const char* threat;
  bool expected;
  const char* why;
};

TEST(AnswersThreat, Cases) {
  // An answer can move the threatened piece, defend it, block the line or step aside so that a
  // slider behind defends. A block counts only where the blocker is not simply lost: the knight on
  // c5 answers with a pawn on b4 to guard it and does not without. Defending does not help when
  // the attacker is worth less than its target, as with a pawn that attacks the queen.
  const ThreatCase cases[] = {
      // Black's bishop threatens the white knight on d4 from b6.
      {"4k3/8/1b6/8/3N4/8/8/4K3 w - - 0 1", "d4e6", "b6d4", true, "the threatened piece moves"},
      {"4k3/8/1b6/8/3N4/8/4K3/8 w - - 0 1", "e2f2", "b6d4", false, "an unrelated king move"},
      {"4k3/8/1b6/8/3N4/8/4K3/8 w - - 0 1", "e2e3", "b6d4", true, "the king defends from e3"},
      {"4k3/8/1b6/8/3N4/8/4P3/4K3 w - - 0 1", "e2e3", "b6d4", true, "a pawn defends"},
      {"4k3/8/1b6/8/3N4/8/8/1N2K3 w - - 0 1", "b1c2", "b6d4", true, "a knight defends"},
      {"4k3/8/1b6/8/3N4/8/8/R3K3 w - - 0 1", "a1a4", "b6d4", true, "a rook defends along the rank"},
      {"4k3/8/1b6/8/3N4/8/8/R3K3 w - - 0 1", "a1a3", "b6d4", false, "a rook that does not reach d4"},
      {"4k3/4B3/1b6/8/3N4/8/8/4K3 w - - 0 1", "e7c5", "b6d4", true, "a bishop defends from c5"},
      {"4k3/8/1b6/8/1P1NN3/8/8/4K3 w - - 0 1", "e4c5", "b6d4", true, "a knight interposes on a defended square"},
      {"4k3/8/1b6/8/3NN3/8/8/4K3 w - - 0 1", "e4c5", "b6d4", false, "interposing where the knight is lost"},
      {"4k3/8/1b6/8/3N4/8/8/4K3 w - - 0 1", "e1e2", "0", false, "no threat"},
      // A rook steps aside so the rook behind it defends d4 (threatened by the knight's attacker).
      {"4k3/8/1b6/8/3N4/8/3R4/3RK3 w - - 0 1", "d2h2", "b6d4", true, "the rook behind now defends"},
      {"4k3/8/1b6/8/3N4/8/3R4/4K3 w - - 0 1", "d2h2", "b6d4", false, "nothing behind the rook"},
      // A pawn threatens the queen: only moving it (or interposing, impossible) answers.
      {"4k3/8/8/4p3/3Q4/8/4P3/4K3 w - - 0 1", "e2e3", "e5d4", false, "defending a queen against a pawn"},
      {"4k3/8/8/4p3/3Q4/8/4P3/4K3 w - - 0 1", "d4d1", "e5d4", true, "the queen moves away"},
  };
  for (const ThreatCase& c : cases) {
    load(c.fen);
    // The threat belongs to the side that is not to move, so its code is built straight from the
    // squares. The text holds two squares in a row, and the second starts at offset 2.
    const Move threat = c.threat[0] == '0' ? 0 : make_move_code(sq(c.threat), sq(c.threat + 2));
    EXPECT_EQ(answers_threat(mv(c.move), threat), c.expected) << c.why << ": " << c.fen << " " << c.move;
  }
}

// ---- exactness over random play ----

// is_pseudo_legal accepts exactly the reference's piece-rule moves, tried on
// moves collected from many other positions.
TEST(PseudoLegal, MatchesReferenceOnRandomPositions) {
  std::mt19937 rng(4242);
  std::vector<std::string> starts;
  for (const auto& p : read_perft_file("perftsuite.epd")) starts.push_back(p.fen);
  std::vector<Move> pool;
  for (const std::string& fen : starts)
    ref::random_walk(fen.c_str(), 30, rng, [&] {
      // The first pass only collects moves. They come from the reference generator, so a mistake
      // in the engine's own generators cannot narrow the pool.
      for (Move m : ref::pseudo_moves(ref::current())) pool.push_back(m);
    });
  std::sort(pool.begin(), pool.end());
  // Sorting brings equal codes together, which unique needs. Without duplicates each distinct move
  // is equally likely to be drawn, instead of common ones crowding out the rare ones.
  pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
  ASSERT_GT(pool.size(), 1500u);

  int accepted = 0, tried = 0;
  for (const std::string& fen : starts)
    ref::random_walk(fen.c_str(), 30, rng, [&] {
      fill_attack_sets();
      // The list must be sorted for the binary search below.
      const std::vector<Move> mine = ref::sorted(ref::pseudo_moves(ref::current()));
      for (int i = 0; i < 300; i++) {
        // Most draws do not fit the current position, so this loop mainly tests that foreign moves
        // are refused.
        const Move m = pool[rng() % pool.size()];
        const bool expected = std::binary_search(mine.begin(), mine.end(), m);
        EXPECT_EQ(is_pseudo_legal(m), expected) << current_fen() << " " << text(m) << " flag " << move_flag(m);
        accepted += expected;
        tried++;
      }
      // Random draws seldom hit a move of this position, so all of its own moves are tested here
      // as well. Together the two loops look for wrong refusals and wrong acceptances.
      for (Move m : mine) EXPECT_TRUE(is_pseudo_legal(m)) << current_fen() << " " << text(m);
      ASSERT_FALSE(HasFailure());
    });
  // These floors keep the test from passing on nothing: some random draws must have been valid
  // moves, and the walks must have visited enough positions.
  EXPECT_GT(accepted, 200);
  EXPECT_GT(tried, 100000);
}

// For moves other than king moves, en passant and promotions the check test
// is exact.
TEST(GivesCheck, MatchesReferenceOnRandomPositions) {
  std::mt19937 rng(777);
  int checks = 0;
  for (const auto& p : read_perft_file("perftsuite.epd"))
    for (int g = 0; g < 4; g++)
      ref::random_walk(p.fen.c_str(), 40, rng, [&] {
        // The position was reached by the walk, so the attack sets are filled again before
        // gives_check is asked about it.
        fill_attack_sets();
        const ref::Pos pos = ref::current();
        for (Move m : ref::legal_moves(pos)) {
          const int piece = board.squares[move_from(m)];
          // The two kings have the highest piece codes, so one comparison skips both, and castling
          // with them. The second test skips en passant and promotions, where the predicate is not
          // meant to be exact.
          if (piece >= WHITE_KING || m >= 0x2000) continue;
          const bool expected = ref::checks(pos, m);
          checks += expected;
          EXPECT_EQ(gives_check(m), expected) << current_fen() << " " << text(m);
        }
        ASSERT_FALSE(HasFailure());
      });
  // Checks are rare among legal moves, so this makes sure that the true answer was tested often
  // and not only the false one.
  EXPECT_GT(checks, 1000);
}

}  // namespace
