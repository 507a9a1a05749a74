// Chess960: castling fields of FENs, castling from any king and rook squares
// (generation, legality, make/unmake, the move tests, the picker), castling
// text, the published perft counts, and the rules travelling with a
// split-point snapshot. Standard chess must read and write as before.
#include <cstring>
#include <random>

#include "board/castling.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/picker.h"
#include "main/splitpoint.h"
#include "moves_support.h"
#include "uci/perft.h"
#include "uci/position.h"

using namespace moves_test;

namespace {

class Chess960 : public ::testing::Test {
 protected:
  void SetUp() override { chess960_mode = 1; }
  void TearDown() override {
    chess960_mode = 0;
    set_position(START_FEN);
  }
};

std::string castling_field() {
  const std::string fen = current_fen();
  size_t p = fen.find(' ');
  p = fen.find(' ', p + 1);
  return fen.substr(p + 1, fen.find(' ', p + 1) - p - 1);
}

// Legal moves of the current position as perft counts them (generators and
// legality filter; no under-promotions, which castling never needs).
std::vector<Move> legal_moves() {
  fill_attack_sets();
  const int us = cur_state->side_to_move;
  ScoredMove* list = cur_state->move_list;
  ScoredMove* end;
  if (cur_state->attacked_by[us ^ 1] & board.bitboards[KING + us]) {
    cur_state->target_mask = ~Bitboard(0);
    end = us ? gen_evasions<BLACK>(list) : gen_evasions<WHITE>(list);
  } else {
    cur_state->target_mask = board.bitboards[us ^ 1];
    end = us ? gen_captures<BLACK>(list) : gen_captures<WHITE>(list);
    end = us ? gen_quiet_moves_unscored<BLACK>(end) : gen_quiet_moves_unscored<WHITE>(end);
  }
  std::vector<Move> out;
  for (ScoredMove* p = list; p < end; p++)
    if (is_legal(scored_move(*p))) out.push_back(scored_move(*p));
  return out;
}

std::vector<Move> castlings(const std::vector<Move>& moves) {
  std::vector<Move> out;
  for (Move m : moves)
    if ((m & 0xF000) == MOVE_CASTLE) out.push_back(m);
  return out;
}

std::string uci_text(Move m) {
  char buf[8];
  move_to_text(m, buf);
  return buf;
}

void play(Move m) { cur_state->side_to_move ? make_move_black(m) : make_move_white(m); }
void take_back(Move m) { cur_state->side_to_move ? unmake_move_white(m) : unmake_move_black(m); }

TEST_F(Chess960, CastlingFieldsReadAndWritten) {
  const struct {
    const char* fen;
    int rights;
    const char* written;
  } cases[] = {
      {"rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w KQkq - 0 1", 15, "EAea"},  // X-FEN: outermost rooks
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w GBgb - 0 1", 15, "GBgb"},            // Shredder: the inner rook
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w Kk - 0 1", 3, "Hh"},                 // K is the outermost
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, "HAha"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 15, "HAha"},
      {"4k3/8/8/8/8/8/8/4K3 w HAha - 0 1", 0, "-"},      // no rooks
      {"r6r/4k3/8/8/8/8/4K3/R6R w HAha - 0 1", 0, "-"},  // kings off the back rank
      {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", 0, "-"},       // the king's own file
      {"4k3/8/8/8/8/8/8/R3K2R w Hb - 0 1", 1, "H"},      // no black rook on b8
      {"rk6/8/8/8/8/8/8/6KR b Ha - 0 1", 9, "Ha"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ(cur_state->castling_rights, c.rights) << c.fen;
    EXPECT_EQ(castling_field(), c.written) << c.fen;
    // What was written reads back to the same rules.
    const CastlingSetup setup = castling_setup;
    const std::string again = current_fen();
    ASSERT_TRUE(set_position(again.c_str())) << again;
    EXPECT_EQ(cur_state->castling_rights, c.rights) << again;
    for (int i = 0; i < 4; i++) {
      if (c.rights & (1 << i)) {
        EXPECT_EQ(castling_setup.rook_from[i], setup.rook_from[i]) << again << " right " << i;
      }
    }
  }
}

TEST_F(Chess960, StandardModeReadsAndKeysAsBefore) {
  const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  ASSERT_TRUE(set_position(fen));
  const uint64_t key960 = cur_state->hash_key;
  EXPECT_EQ(castling_field(), "HAha");
  EXPECT_EQ(uci_text(mv("e1g1")), "e1h1");
  EXPECT_EQ(text_to_move("e1h1"), Move(0x1106));  // the internal code stays the king's move
  EXPECT_EQ(text_to_move("e1g1"), Move(0x1106));  // the standard text is read as well
  chess960_mode = 0;
  ASSERT_TRUE(set_position(fen));
  EXPECT_EQ(cur_state->hash_key, key960);  // one key per right, whatever the mode
  EXPECT_EQ(castling_field(), "KQkq");
  EXPECT_EQ(mv("e1g1"), Move(0x1106));
  EXPECT_EQ(uci_text(Move(0x1106)), "e1g1");
  EXPECT_EQ(text_to_move("e1g1"), Move(0x1106));
  EXPECT_EQ(castlings(legal_moves()).size(), 2u);
  // Chess960 fields are not read with the option off: only K, Q, k, q with
  // the king on e1/e8 and the rooks in the corners give rights.
  ASSERT_TRUE(set_position("1r2k1rr/8/8/8/8/8/8/1R2K1RR w GBgb - 0 1"));
  EXPECT_EQ(cur_state->castling_rights, 0);
  ASSERT_TRUE(set_position("rk2r3/8/8/8/8/8/8/RK2R3 w KQkq - 0 1"));
  EXPECT_EQ(cur_state->castling_rights, 0);
}

struct CastleCase {
  const char* what;
  const char* fen;
  const char* text;   // king takes its own rook
  const char* after;  // the position after castling
};

const CastleCase castle_cases[] = {
    {"king already on g1", "4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
    {"king and rook swap", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
    {"rook already on f1", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
    {"king onto the rook's square", "4k3/8/8/8/8/8/8/2R1K3 w C - 0 1", "e1c1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
    {"king and rook swap, long", "4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
    {"king b1, rook a1", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
    {"king already on c1", "4k3/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 0 1"},
    {"far short castling", "4k3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
    {"black long, other right lost", "1r2k1r1/8/8/8/8/8/8/4K3 b bg - 0 1", "e8b8", "2kr2r1/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"black short onto the rook", "1r2k1r1/8/8/8/8/8/8/4K3 b bg - 0 1", "e8g8", "1r3rk1/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"white keeps black's rights", "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1", "b1h1",
     "rk5r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b ha - 0 1"},
    {"standard squares in Chess960", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1",
     "r3k2r/8/8/8/8/8/8/2KR3R b kq - 0 1"},
};

// Each castling is generated, reads back from its text, makes the position
// its FEN sets up (keys, scores, slider sets) and unmakes to the same board.
TEST_F(Chess960, CastlingMakesAndUnmakes) {
  for (const CastleCase& c : castle_cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(set_position(c.after));
    const PlyState want = ply_stack[0];
    const Board want_board = board;
    ASSERT_TRUE(set_position(c.fen));
    const Board before = board;
    const Move m = text_to_move(c.text);
    EXPECT_EQ(m & 0xF000, MOVE_CASTLE);
    EXPECT_EQ(uci_text(m), c.text);
    const std::vector<Move> legal = legal_moves();
    EXPECT_EQ(std::count(legal.begin(), legal.end(), m), 1);
    EXPECT_TRUE(is_pseudo_legal(m));
    EXPECT_EQ(parse_legal_move(c.text), m);
    play(m);
    EXPECT_EQ(memcmp(&board, &want_board, sizeof(Board)), 0);
    EXPECT_EQ(cur_state->hash_key, want.hash_key);
    EXPECT_EQ(cur_state->pawn_king_key, want.pawn_king_key);
    EXPECT_EQ(cur_state->pst_score, want.pst_score);
    EXPECT_EQ(cur_state->castling_rights, want.castling_rights);
    EXPECT_EQ(cur_state->fifty_count, 0);
    for (int s = 0; s < 64; s++) {
      if (is_slider(board.squares[s])) {
        EXPECT_EQ(cur_state->slider_attacks[s], want.slider_attacks[s]) << s;
      }
    }
    take_back(m);
    EXPECT_EQ(memcmp(&board, &before, sizeof(Board)), 0);
    EXPECT_EQ(cur_state, ply_stack);
  }
}

// Positions where the Chess960 rules decide, white to move: is the castling
// written `text` legal?
TEST_F(Chess960, CastlingLegality) {
  const struct {
    const char* what;
    const char* fen;
    const char* text;
    bool legal;
  } cases[] = {
      {"the moving rook shielded the king's target", "4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", "d1b1", false},
      {"a knight behind the rook attacks nothing", "4k3/8/8/8/8/8/8/nR1K4 w B - 0 1", "d1b1", true},
      {"the king passes an attacked square", "3kr3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
      {"only the rook's path is attacked", "1r2k3/8/8/8/8/8/8/R4K2 w A - 0 1", "f1a1", true},
      {"a knight on the rook's path", "4k3/8/8/8/8/8/8/RN2K3 w A - 0 1", "e1a1", false},
      {"a bishop on the rook's target", "4k3/8/8/8/8/8/8/RK1B4 w A - 0 1", "b1a1", false},
      {"a knight on the king's target", "4k3/8/8/8/8/8/8/4K1NR w H - 0 1", "e1h1", false},
      {"the king's target is attacked", "4k1r1/8/8/8/8/8/8/4K2R w H - 0 1", "e1h1", false},
      {"in check", "4k3/8/8/8/8/8/8/rK5R w H - 0 1", "b1h1", false},
      {"the king stays but the rook's target is taken", "4k3/8/8/8/8/8/8/5NKR w H - 0 1", "g1h1", false},
      {"in check on its own target", "4k1r1/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(set_position(c.fen));
    const Move m = text_to_move(c.text);
    EXPECT_EQ(m & 0xF000, MOVE_CASTLE);
    const std::vector<Move> legal = legal_moves();
    EXPECT_EQ(std::count(legal.begin(), legal.end(), m), c.legal ? 1 : 0);
    EXPECT_EQ(parse_legal_move(c.text) != 0, c.legal);
    fill_attack_sets();
    EXPECT_EQ(is_pseudo_legal(m), c.legal);
  }
}

TEST_F(Chess960, CastlingRookChecks) {
  const struct {
    const char* fen;
    const char* text;
    bool check;
  } cases[] = {
      {"5k2/8/8/8/8/8/8/4K2R w H - 0 1", "e1h1", true}, {"3k4/8/8/8/8/8/8/R3K3 w A - 0 1", "e1a1", true},
      {"3k4/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true},  {"4k3/8/8/8/8/8/8/4K2R w H - 0 1", "e1h1", false},
      {"6k1/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    fill_attack_sets();
    const Move m = text_to_move(c.text);
    EXPECT_EQ(gives_check(m), c.check) << c.fen;
    play(m);
    fill_attack_sets();
    EXPECT_EQ((cur_state->attacked_by[WHITE] & board.bitboards[BLACK_KING]) != 0, c.check) << c.fen;
    take_back(m);
  }
  // With the option off castling checks stay unrecognised, as they always were.
  chess960_mode = 0;
  ASSERT_TRUE(set_position("5k2/8/8/8/8/8/8/4K2R w K - 0 1"));
  fill_attack_sets();
  EXPECT_FALSE(gives_check(Move(0x1106)));
}

// The exchange test passes a castling whose king lands on its own rook or stays.
TEST_F(Chess960, CastlingPassesTheExchangeTest) {
  for (const char* fen : {"4k3/8/8/8/8/8/8/2R1K3 w C - 0 1", "4k3/8/8/8/8/8/8/6KR w H - 0 1"}) {
    ASSERT_TRUE(set_position(fen));
    fill_attack_sets();
    const std::vector<Move> c = castlings(legal_moves());
    ASSERT_EQ(c.size(), 1u) << fen;
    EXPECT_TRUE(see_at_least(c[0], 0)) << fen;
  }
}

TEST_F(Chess960, PublishedPerftCounts) {
  const auto lines = read_perft_file("perft960.epd");
  ASSERT_EQ(lines.size(), 50u);
  int checked = 0, castling_positions = 0;
  for (const PerftLine& p : lines) {
    ASSERT_TRUE(set_position(p.fen.c_str())) << p.fen;
    if (cur_state->castling_rights) castling_positions++;
    for (auto [depth, nodes] : p.counts) {
      if (nodes > 2'000'000) continue;
      EXPECT_EQ(perft(depth), nodes) << p.fen << " depth " << depth;
      checked++;
    }
  }
  EXPECT_EQ(checked, 200);
  EXPECT_EQ(castling_positions, 33);
}

// Over random play from the published positions, the picker hands out each
// legal move once, castling included, whatever killers and counter moves
// from other positions hold.
TEST_F(Chess960, PickerGivesEveryLegalMoveOnce) {
  std::mt19937 rng(960);
  std::vector<Move> pool, castling_pool;
  int castling_nodes = 0;
  for (const PerftLine& p : read_perft_file("perft960.epd"))
    for (int walk = 0; walk < 3; walk++) {
      ASSERT_TRUE(set_position(p.fen.c_str()));
      std::vector<Move> line;
      for (int ply = 0; ply < 40; ply++) {
        const std::vector<Move> legal = legal_moves();
        if (legal.empty()) break;
        const std::vector<Move> c = castlings(legal);
        for (Move m : legal)
          if (pool.size() < 5000) pool.push_back(m);
        castling_pool.insert(castling_pool.end(), c.begin(), c.end());
        if (!c.empty()) castling_nodes++;
        const int us = cur_state->side_to_move;
        const bool check = (cur_state->attacked_by[us ^ 1] & board.bitboards[KING + us]) != 0;
        for (int k = 0; k < 2; k++) {
          cur_state->killers[k] = pool[rng() % pool.size()];
          cur_state->counter_moves[k] = pool[rng() % pool.size()];
        }
        if (!castling_pool.empty()) cur_state->killers[rng() % 2] = castling_pool[rng() % castling_pool.size()];
        // The search keeps the two killers apart, and the two counter moves.
        if (cur_state->killers[1] == cur_state->killers[0]) cur_state->killers[1] = 0;
        if (cur_state->counter_moves[1] == cur_state->counter_moves[0]) cur_state->counter_moves[1] = 0;
        cur_state->picker_stage = check ? PICK_EVASIONS_START : PICK_ORDINARY;
        cur_state->picker_flags = 0;
        std::vector<Move> picked;
        for (Move m; (m = next_move()) && picked.size() < 400;)
          if (is_legal(m)) picked.push_back(m);
        std::sort(picked.begin(), picked.end());
        std::vector<Move> expected = legal;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts(picked), texts(expected)) << current_fen();
        // Castle now and then when possible, else a random move.
        const Move m = !c.empty() && rng() % 3 == 0 ? c[rng() % c.size()] : legal[rng() % legal.size()];
        play(m);
        line.push_back(m);
        if (cur_state == &ply_stack[MAX_PLY - 2]) break;
      }
      while (!line.empty()) {
        take_back(line.back());
        line.pop_back();
      }
    }
  EXPECT_GT(castling_nodes, 100);
}

// A child rebuilds the game's castling rules from a split-point snapshot.
TEST_F(Chess960, SnapshotCarriesTheRules) {
  const char* fen = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1";
  ASSERT_TRUE(set_position(fen));
  const uint64_t nodes = perft(3);
  static SplitSnapshot snap;
  save_split_position(snap);
  const CastlingSetup saved = castling_setup;
  chess960_mode = 0;
  ASSERT_TRUE(set_position(START_FEN));
  ASSERT_NE(memcmp(&castling_setup, &saved, sizeof saved), 0);
  load_split_position(snap, 0);
  EXPECT_EQ(memcmp(&castling_setup, &saved, sizeof saved), 0);
  EXPECT_EQ(perft(3), nodes);
  EXPECT_EQ(castlings(legal_moves()).size(), 2u);
}

}  // namespace
