// The staged picker: the documented orders, and over random play that an
// ordinary node hands out every legal move exactly once (but the promotions
// the generators leave out), whatever the killers and counter moves hold.
#include "board/legal.h"
#include "board/movetest.h"
#include "board/picker.h"
#include "moves_reference.h"
#include "moves_support.h"
#include "board/history.h"

using namespace moves_test;

namespace {

// Runs the picker from `stage` to its end (with a bound against a picker
// that never ends).
std::vector<Move> pick_all(uint8_t stage, uint8_t flags = 0) {
  // Only the stage and the flags are set here. The killers, the counter moves and, for the
  // futility stage, target_mask must already be in cur_state, since the picker reads them from the
  // node. The board stays as it is while moves are handed out, so callers may look up squares
  // afterwards. A zero move marks the end and is not stored.
  cur_state->picker_stage = stage;
  cur_state->picker_flags = flags;
  std::vector<Move> out;
  for (int i = 0; i < 400; i++) {
    const Move m = next_move();
    if (!m) return out;
    out.push_back(m);
  }
  ADD_FAILURE() << "picker did not end";
  return out;
}

void set_killers(Move k0, Move k1, Move c0, Move c1) {
  cur_state->killers[0] = k0;
  cur_state->killers[1] = k1;
  cur_state->counter_moves[0] = c0;
  cur_state->counter_moves[1] = c1;
}

int count(const std::vector<Move>& v, Move m) { return int(std::count(v.begin(), v.end(), m)); }

TEST(Picker, LosingCaptureComesLast) {
  load("4k3/8/3p4/4p3/8/8/4Q3/4K3 w - - 0 1");
  const Move killer = mv("e1d1");
  set_killers(killer, 0, 0, 0);
  const auto moves = pick_all(PICK_ORDINARY);
  ASSERT_GT(moves.size(), 3u);
  EXPECT_EQ(moves.front(), killer);
  EXPECT_EQ(moves.back(), mv("e2e5"));
  // The board is unchanged, so an empty destination means a quiet move. The queen would be lost
  // for the pawn on e5, which d6 defends, so that capture has to wait behind all of these.
  for (size_t i = 0; i + 1 < moves.size(); i++) EXPECT_EQ(board.squares[move_to(moves[i])], 0) << text(moves[i]);
}

TEST(Picker, CaptureKillerComesWithTheCaptures) {
  load("4k3/8/8/4p3/8/8/4Q3/4K3 w - - 0 1");
  const Move capture = mv("e2e5");
  // The same move sits in a killer slot and in the capture list. It must come out once, not once
  // from each source.
  set_killers(capture, 0, 0, 0);
  const auto moves = pick_all(PICK_ORDINARY);
  EXPECT_EQ(moves.front(), capture);
  EXPECT_EQ(count(moves, capture), 1);
}

TEST(Picker, KillerEqualToCounterMoveComesOnce) {
  load("4k3/8/8/8/8/8/1Q6/4K3 w - - 0 1");
  const Move m = mv("e1d1");
  // The first killer is also the first counter move. Skipping that duplicate must not skip the
  // second counter move too, and the quiet stage must not repeat any of the three.
  set_killers(m, mv("b2h8"), m, mv("e1f1"));
  const auto moves = pick_all(PICK_ORDINARY);
  ASSERT_GE(moves.size(), 3u);
  EXPECT_EQ(moves[0], m);
  EXPECT_EQ(moves[1], mv("b2h8"));
  EXPECT_EQ(moves[2], mv("e1f1")) << "the second counter move still comes";
  EXPECT_EQ(count(moves, m), 1);
  EXPECT_EQ(count(moves, mv("e1f1")), 1);
}

TEST(Picker, UnsortedQuietMovesKeepGenerationOrder) {
  load("4k3/8/8/8/8/8/P7/R3K2R w KQ - 0 1");
  // Skewed history so that a sorted picker would reorder.
  HistoryTable[WHITE_KING * 64 + sq("f1")] = 0x40FF;
  set_killers(0, 0, 0, 0);
  ScoredMove* end = gen_quiet_moves<WHITE>(cur_state->move_list);
  std::vector<Move> generated;
  // The moves are copied out first, because the list lives in the node's own state, which the
  // picker runs below also work on.
  for (ScoredMove* p = cur_state->move_list; p < end; p++) generated.push_back(scored_move(*p));
  ASSERT_EQ(text(generated[0]), "e1g1");
  ASSERT_EQ(text(generated[1]), "e1c1");
  EXPECT_EQ(pick_all(PICK_ORDINARY, PICKER_UNSORTED), generated);
  // The f1 counter scores 0x4000 / 255 = 64 while the untouched counters score 0, so the king move
  // has to pass both castling moves.
  const auto sorted = pick_all(PICK_ORDINARY);
  EXPECT_EQ(sorted.front(), mv("e1f1")) << "the best history score first";
  // These tests have no fixture to clean up, so the skewed counter would otherwise leak into later
  // tests.
  reset_history();
}

TEST(Picker, EqualCapturesLargerMoveFirst) {
  load("4k3/8/8/1p1p4/8/2N5/8/4K3 w - - 0 1");
  set_killers(0, 0, 0, 0);
  const auto moves = pick_all(PICK_ORDINARY);
  ASSERT_GE(moves.size(), 2u);
  // Victim and attacker are the same for both captures, and so is the from square, so only the
  // destination separates the two move codes.
  EXPECT_EQ(moves[0], mv("c3d5"));
  EXPECT_EQ(moves[1], mv("c3b5"));
}

TEST(Picker, VictimThenAttackerOrder) {
  // Pawn takes queen, knight takes queen, rook takes rook, pawn takes knight.
  load("4k3/8/2q5/1P1rN3/4n3/5P2/8/3RK3 w - - 0 1");
  set_killers(0, 0, 0, 0);
  const auto moves = pick_all(PICK_ORDINARY);
  ASSERT_GE(moves.size(), 5u);
  // The victim ranks first, so a knight taking the queen precedes a rook taking a rook. The
  // attacker only settles equal victims: on c6 the pawn goes before the knight.
  EXPECT_EQ(texts(std::vector<Move>(moves.begin(), moves.begin() + 4)),
            (std::vector<std::string>{"b5c6", "e5c6", "d1d5", "f3e4"}));
  EXPECT_EQ(board.squares[move_to(moves[4])], 0) << "then the quiet moves";
}

TEST(Picker, ScoreQuietMovesKeepsGeneratorScore) {
  // The king in check steps away; its evasion score 0x0700 gets history 0x31.
  load("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  HistoryTable[WHITE_KING * 64 + sq("e2")] = 0x31FF;
  cur_state->target_mask = ~Bitboard(0);
  set_killers(mv("e1f2"), mv("e1d2"), 0, 0);
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = gen_evasions<WHITE>(list);
  score_quiet_moves(list);
  int seen = 0;
  // The generator's high byte survives and only the low byte is filled in: 0x0700 + 0x31 for the
  // history score, 0xFF for the first killer and 0xFE for the second.
  const std::pair<const char*, int> expected[] = {{"e1e2", 0x0731}, {"e1f2", 0x07FF}, {"e1d2", 0x07FE}};
  for (ScoredMove* p = list; p < end; p++)
    for (const auto& [move, score] : expected)
      if (text(scored_move(*p)) == move) {
        EXPECT_EQ(scored_score(*p), score) << move;
        seen++;
      }
  // The loop passes over moves it does not know, so this count proves that all three expected
  // moves were generated.
  EXPECT_EQ(seen, 3);
  reset_history();
}

TEST(Picker, CapturesAreNotRescored) {
  load("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");  // the pawn checks; the king can take it
  cur_state->target_mask = ~Bitboard(0);
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end = gen_evasions<WHITE>(list);
  std::vector<ScoredMove> before(list, end);
  // The capture is made a killer on purpose: if captures were rescored like quiet moves, its score
  // would change.
  cur_state->killers[0] = mv("e1d2");
  score_quiet_moves(list);
  int captures = 0;
  for (size_t i = 0; i < before.size(); i++) {
    if (!board.squares[move_to(scored_move(before[i]))]) continue;
    EXPECT_EQ(list[i], before[i]);
    captures++;
  }
  EXPECT_EQ(captures, 1);
}

// ---- every move once, over random play ----

struct Mode {
  const char* name;
  uint8_t flags;
};

// Killers and counter moves drawn from the node's own moves, from other
// positions, or left empty, including a killer equal to a counter move.
void random_killers(std::mt19937& rng, const std::vector<Move>& legal, const std::vector<Move>& pool) {
  // One draw in four is empty, one is a legal move of this node and two come from the pool. Pool
  // moves are often impossible here, so the picker must test a stored move before handing it out.
  auto pick = [&]() -> Move {
    switch (rng() % 4) {
      case 0: return 0;
      case 1: return legal.empty() ? 0 : legal[rng() % legal.size()];
      default: return pool.empty() ? 0 : pool[rng() % pool.size()];
    }
  };
  Move k0 = pick(), k1 = pick();
  // The two killers are kept distinct, as killer_update keeps them, and so are the two counter
  // moves below. A killer may still equal a counter move, and one time in five that is forced.
  if (k1 == k0) k1 = 0;
  Move c0 = rng() % 5 == 0 ? k0 : pick(), c1 = pick();
  if (c1 == c0) c1 = 0;
  set_killers(k0, k1, c0, c1);
}

TEST(Picker, EveryLegalMoveOnceOnRandomPositions) {
  std::mt19937 rng(2024);
  std::vector<Move> pool;
  int nodes = 0, evasion_nodes = 0;
  for (const Mode mode : {Mode{"sorted", 0}, Mode{"unsorted", PICKER_UNSORTED}}) {
    for (const char* file : {"perft.epd", "perftsuite.epd"})
      for (const auto& p : read_perft_file(file))
        for (int g = 0; g < 3; g++)
          ref::random_walk(p.fen.c_str(), 30, rng, [&] {
            // The walk has just reached a new position, so the attack sets are filled before the
            // picker and the legality tests run on it.
            fill_attack_sets();
            const ref::Pos pos = ref::current();
            const bool check = ref::in_check(pos);
            const std::vector<Move> legal = ref::legal_moves(pos);
            std::vector<Move> expected;
            // In check, only queen promotions are expected among the promotions. Otherwise the
            // reference names the promotions that the generators leave out.
            for (Move m : legal)
              if (check ? !(is_promotion(m) && (m & 0xF000) != MOVE_PROMO_Q) : !ref::omitted_promotion(pos, m))
                expected.push_back(m);
            random_killers(rng, legal, pool);
            const std::vector<Move> moves = pick_all(check ? PICK_EVASIONS_START : PICK_ORDINARY, mode.flags);
            std::vector<Move> legal_picked;
            for (Move m : moves) {
              EXPECT_TRUE(is_pseudo_legal(m)) << current_fen() << " " << text(m);
              // The picker may hand out moves that leave the king attacked, so legality is
              // filtered here, as a search would do.
              if (is_legal(m)) legal_picked.push_back(m);
            }
            std::vector<Move> raw = ref::sorted(moves);
            // Duplicates are looked for in the unfiltered list, so an illegal move that comes
            // twice is caught as well.
            EXPECT_EQ(std::adjacent_find(raw.begin(), raw.end()), raw.end()) << mode.name << " " << current_fen();
            EXPECT_EQ(texts(ref::sorted(legal_picked)), texts(ref::sorted(expected)))
                << mode.name << " " << current_fen();
            (check ? evasion_nodes : nodes)++;
            // The pool grows only after the picker has run, so its moves come from earlier nodes.
            for (Move m : legal)
              if (pool.size() < 5000) pool.push_back(m);
            ASSERT_FALSE(HasFailure());
          });
  }
  EXPECT_GT(nodes, 10000);
  EXPECT_GT(evasion_nodes, 300);
}

// Futility mode: captures of target_mask, then checks; no other quiet move,
// and every capture of target_mask is offered.
TEST(Picker, FutilityModeOnRandomPositions) {
  std::mt19937 rng(31337);
  int nodes = 0;
  for (const auto& p : read_perft_file("perftsuite.epd"))
    for (int g = 0; g < 3; g++)
      ref::random_walk(p.fen.c_str(), 30, rng, [&] {
        fill_attack_sets();
        const ref::Pos pos = ref::current();
        if (ref::in_check(pos)) return;
        const int them = pos.side ^ 1;
        // The targets are all enemy pieces except pawns, so a capture of a pawn is not owed by
        // this mode.
        const Bitboard mask = board.bitboards[them] & ~board.bitboards[WHITE_PAWN + them];
        cur_state->target_mask = mask;
        const std::vector<Move> moves = pick_all(PICK_FUTILITY_START);
        EXPECT_EQ(cur_state->target_mask, mask) << "the picker keeps the search's mask";
        for (Move m : moves) {
          const bool onto_mask = (mask & square_bb(move_to(m))) != 0;
          // En passant and promotions are let through without the check test; any other move off
          // the mask has to give check.
          EXPECT_TRUE(onto_mask || m >= 0x2000 || ref::checks(pos, m)) << current_fen() << " " << text(m);
        }
        for (Move m : ref::legal_moves(pos)) {
          if (!(mask & square_bb(move_to(m))) || ref::omitted_promotion(pos, m)) continue;
          // Losing captures count too: this mode may order them but not drop them.
          EXPECT_EQ(count(moves, m), 1) << current_fen() << " " << text(m);
        }
        nodes++;
        ASSERT_FALSE(HasFailure());
      });
  EXPECT_GT(nodes, 5000);
}

}  // namespace
