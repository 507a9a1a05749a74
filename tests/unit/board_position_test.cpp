#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include <string>

#include "board/makemove.h"
#include "board_test_env.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "uci/uci.h"

namespace {

const PlyState& root() { return ply_stack[0]; }

TEST(SetPosition, StartPosition) {
  ASSERT_TRUE(set_position(START_FEN));
  EXPECT_EQ(cur_state, &ply_stack[0]);
  EXPECT_EQ(key_count, 0);
  EXPECT_EQ(root().castling_rights, 15);
  EXPECT_EQ(root().ep_target, 0);
  EXPECT_EQ(root().side_to_move, WHITE);
  EXPECT_EQ(root().fifty_count, 0);
  EXPECT_EQ(board.squares[C1], WHITE_DARK_BISHOP);
  EXPECT_EQ(board.squares[F1], WHITE_LIGHT_BISHOP);
  EXPECT_EQ(board.squares[C8], BLACK_LIGHT_BISHOP);
  EXPECT_EQ(board.squares[F8], BLACK_DARK_BISHOP);
  EXPECT_EQ(board.bitboards[WHITE], rank_mask[0] | rank_mask[1]);
  EXPECT_EQ(board.bitboards[BLACK], rank_mask[6] | rank_mask[7]);
  EXPECT_EQ(board.bitboards[WHITE_PAWN], rank_mask[1]);
  EXPECT_EQ(board.bitboards[BLACK_KING], square_bb(E8));
  EXPECT_EQ(root().material_index, 944779u);
  EXPECT_EQ(root().pst_score, 0) << "the start position is symmetric";
  EXPECT_EQ(key_history[0], root().hash_key);
  // Sliders of the start position are boxed in by their own pieces.
  EXPECT_EQ(root().slider_attacks[A1], squares_of({A2, B1}));
  EXPECT_EQ(root().slider_attacks[D8], squares_of({C8, E8, C7, D7, E7}));
  EXPECT_EQ(root().slider_attacks[F1], squares_of({E2, G2}));
}

// The root record is computed from the board alone: check the sums against
// an independent walk over the squares.
TEST(SetPosition, RootSumsMatchTheBoard) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "4k3/8/8/8/8/8/8/4K2R b K - 0 1",
  };
  for (const char* fen : fens) {
    ASSERT_TRUE(set_position(fen)) << fen;
    uint64_t key = piece_keys[0][0] ^ castle_keys[root().castling_rights];
    if (root().side_to_move) key ^= side_key;
    if (root().ep_target) key ^= ep_keys[root().ep_target & 7];
    uint64_t pawn_king = castle_keys[root().castling_rights];
    uint32_t material = 0;
    PackedScore score = 0;
    for (int s = 0; s < 64; ++s) {
      const int c = board.squares[s];
      if (!c) continue;
      EXPECT_TRUE(board.bitboards[c] & square_bb(s));
      EXPECT_TRUE(board.bitboards[c & 1] & square_bb(s));
      key ^= piece_keys[c][s];
      if (c <= BLACK_PAWN || c >= WHITE_KING) pawn_king ^= piece_keys[c][s];
      material += material_weight[c];
      score += pst[c][s];
      if (is_bishop(c)) {
        EXPECT_EQ(root().slider_attacks[s], ray_bishop_attacks(s, occupancy())) << fen;
      }
      if (c == WHITE_ROOK || c == BLACK_ROOK) {
        EXPECT_EQ(root().slider_attacks[s], ray_rook_attacks(s, occupancy()));
      }
      if (c == WHITE_QUEEN || c == BLACK_QUEEN) {
        EXPECT_EQ(root().slider_attacks[s], ray_rook_attacks(s, occupancy()) | ray_bishop_attacks(s, occupancy()));
      }
    }
    EXPECT_EQ(root().hash_key, key) << fen;
    EXPECT_EQ(root().pawn_king_key, pawn_king) << fen;
    EXPECT_EQ(root().material_index, material) << fen;
    EXPECT_EQ(root().pst_score, score) << fen;
  }
}

TEST(SetPosition, BishopCodesFollowTheSquareColour) {
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1"));
  EXPECT_EQ(board.bitboards[WHITE_DARK_BISHOP], square_bb(C1));
  EXPECT_EQ(board.bitboards[WHITE_LIGHT_BISHOP], square_bb(F1));
  ASSERT_TRUE(set_position("1b2k1b1/8/8/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(board.bitboards[BLACK_LIGHT_BISHOP], square_bb(G8));
  EXPECT_EQ(board.bitboards[BLACK_DARK_BISHOP], square_bb(B8));
}

TEST(SetPosition, EnPassantTargetNeedsACapturer) {
  struct Case {
    const char* fen;
    int ep;
  };
  const Case cases[] = {
      // 1.e4 e5: no white pawn beside e5, so no target.
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", 0},
      // A white pawn on d5 instead of e4 can take.
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 2", E6},
      // Enemy pawn on the a-file: only a b-file pawn beside it counts.
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", A6},
      {"4k3/8/8/p1P5/8/8/8/4K3 w - a6 0 1", 0},
      {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", H6},
      // Black to move takes on the third rank.
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", D3},
      {"4k3/8/8/8/3P1p2/8/8/4K3 b - d3 0 1", 0},
      // The target square must be empty and a pawn must stand in front of it.
      {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", 0},
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 0},
      // A target on the mover's own side of the board is never possible.
      {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", 0},
      // The pushed pawn alone shields our king from a bishop or queen on a
      // diagonal: the push would have left us in check on their move.
      {"4k3/5b2/8/3pP3/8/1K6/8/8 w - d6 0 1", 0},
      {"6qk/8/8/3pP3/2K5/8/8/8 w - d6 0 1", 0},
      {"8/8/1k6/8/3Pp3/8/5B2/4K3 b - d3 0 1", 0},
      {"8/8/1k6/8/3Pp3/8/8/4K1Q1 b - d3 0 1", 0},
      // Something else on the diagonal, a slider of our own, or one off the
      // line: the target stays.
      {"4k3/8/8/3pP3/8/1K6/8/7q w - d6 0 1", D6},
      {"4k3/5b2/4n3/3pP3/8/1K6/8/8 w - d6 0 1", D6},
      {"k7/5B2/8/3pP3/8/1K6/8/8 w - d6 0 1", D6},
      // Malformed or missing fields.
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq i6 0 2", 0},
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e9 0 2", 0},
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e", 0},
      {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ(root().ep_target, c.ep) << c.fen;
  }
}

TEST(SetPosition, CastlingField) {
  struct Case {
    const char* rights;
    int want;
  };
  const Case cases[] = {
      {"KQkq", 15}, {"-", 0},  {"K", 1}, {"Q", 4}, {"k", 2}, {"q", 8}, {"kq", 2 | 8},  // in order: both
      {"qk", 8},  // out of order: reading stops after q
      {"QK", 4},    {"Kk", 3}, {"", 0},
  };
  for (const Case& c : cases) {
    std::string fen = std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + c.rights + " - 0 1";
    ASSERT_TRUE(set_position(fen.c_str())) << fen;
    EXPECT_EQ(root().castling_rights, c.want) << fen;
  }
}

// A right without its king and rook at home could only produce a castling
// move that conjures a rook, so it is dropped.
TEST(SetPosition, CastlingRightNeedsKingAndRookAtHome) {
  struct Case {
    const char* fen;
    int want;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
      {"r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15 & ~CASTLE_BLACK_SHORT},
      {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1", 15 & ~CASTLE_WHITE_LONG},
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15 & ~CASTLE_BLACK_LONG},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ(root().castling_rights, c.want) << c.fen;
  }
}

TEST(SetPosition, HalfmoveClockIsIgnoredAndTrailingFieldsDefault) {
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 b - - 55 80"));
  EXPECT_EQ(root().fifty_count, 0);
  EXPECT_EQ(root().side_to_move, BLACK);
  const uint64_t full = root().hash_key;
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 b"));
  EXPECT_EQ(root().hash_key, full);
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3"));
  EXPECT_EQ(root().side_to_move, WHITE);
  EXPECT_EQ(root().castling_rights, 0);
  ASSERT_TRUE(set_position("   4k3/8/8/8/8/8/8/4K3   w   -   -"));
  EXPECT_EQ(root().side_to_move, WHITE);
}

TEST(SetPosition, UnusualMaterialFlag) {
  struct Case {
    const char* fen;
    bool unusual;
  };
  const Case cases[] = {
      {START_FEN, false},
      {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},  // three white knights
      {"4k3/8/8/8/8/8/8/NN2K3 w - - 0 1", false},  // two are fine
      {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},  // two dark-squared bishops (a1, c1)
      {"4k3/8/8/8/8/8/8/BB2K3 w - - 0 1", false},  // one of each colour
      {"4k3/8/8/8/8/8/8/RRR1K3 w - - 0 1", true},  // three rooks
      {"3qkqq1/8/8/8/8/8/8/4K3 w - - 0 1", true},  // three black queens
      {"3qkq2/8/8/8/8/8/8/4K3 w - - 0 1", false},
      {"4k3/8/8/8/8/8/1b6/b3K3 w - - 0 1", true},  // two black dark-squared bishops
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ((root().material_index & UNUSUAL_MATERIAL) != 0, c.unusual) << c.fen;
  }
}

TEST(SetPosition, KeysDifferWhereThePositionDiffers) {
  auto key_of = [](const char* fen) {
    EXPECT_TRUE(set_position(fen)) << fen;
    return root().hash_key;
  };
  const char* base = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1";
  const uint64_t k = key_of(base);
  EXPECT_NE(k, key_of("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQk d6 0 1")) << "castling rights";
  EXPECT_NE(k, key_of("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq - 0 1")) << "en passant";
  EXPECT_NE(k, key_of("r3k2r/8/8/3pP3/8/8/8/R3K2R b KQkq - 0 1")) << "side to move";
  const uint64_t pk = (key_of(base), root().pawn_king_key);
  EXPECT_NE(pk, (key_of("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kkq d6 0 1"), root().pawn_king_key))
      << "pawn_king_key covers the castling rights";
  EXPECT_EQ(pk, (key_of("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq - 0 1"), root().pawn_king_key))
      << "pawn_king_key ignores the en-passant target";
  // A dropped target leaves the key of the same position without one.
  EXPECT_EQ(key_of("4k3/5b2/8/3pP3/8/1K6/8/8 w - d6 0 1"), key_of("4k3/5b2/8/3pP3/8/1K6/8/8 w - - 0 1"));
}

TEST(SetPosition, BadFenKeepsThePreviousPosition) {
  const char* cases[] = {
      "",
      "   ",
      "rnbqkbnr/pppppppp/8/8",                                       // truncated
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",                  // last rank short
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // nine squares
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // 9 is no digit: one square
      "rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // digits past h
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",  // nine ranks
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",             // seven ranks
      "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",      // no black king
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",      // no white king
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1",      // two white kings
      "rnbqkbnP/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQq - 0 1",     // pawn on the eighth rank
      "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                              // pawn on the first rank
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",                             // black, not to move, in check
      "4k3/8/8/8/8/8/8/4K2r b - - 0 1",                              // white, not to move, in check
      "4k3/8/8/8/8/8/3p4/4K3 b - - 0 1",                             // checked by a pawn
      "4k3/8/8/8/8/5n2/8/4K3 b - - 0 1",                             // checked by a knight
      "4k3/8/8/8/8/8/8/3kK3 w - - 0 1",                              // two black kings
      "4k3/8/8/8/8/NNNNNNNN/PPPPPPPP/4K3 w - - 0 1",                 // 17 white pieces
      "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",                       // nine pawns
      "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1",                      // a second queen with 8 pawns
      "hello world",
      "rnbqkbnr/pppp-ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // bad character
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR//",             // empty rank
      "/////////////////////////////////////////",
      "8/8/8/8/8/8/8/8 w - - 0 1",  // empty board
  };
  const char* keep = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  for (const char* fen : cases) {
    ASSERT_TRUE(set_position(keep));
    const Board before = board;
    const PlyState root_before = ply_stack[0];
    const bool accepted = set_position(fen);
    EXPECT_FALSE(accepted) << fen;
    EXPECT_EQ(memcmp(&before, &board, sizeof board), 0) << fen;
    EXPECT_EQ(memcmp(&root_before, &ply_stack[0], sizeof(PlyState)), 0) << fen;
    EXPECT_EQ(cur_state, &ply_stack[0]);
  }
}

// Invariants any accepted position must satisfy.
void expect_sound_board(const std::string& fen) {
  EXPECT_EQ(__builtin_popcountll(board.bitboards[WHITE_KING]), 1) << fen;
  EXPECT_EQ(__builtin_popcountll(board.bitboards[BLACK_KING]), 1) << fen;
  Bitboard colours[2] = {0, 0};
  for (int s = 0; s < 64; ++s) {
    const int c = board.squares[s];
    ASSERT_LT(c, 16) << fen;
    ASSERT_NE(c, 1) << fen;
    if (c) colours[c & 1] |= square_bb(s);
    for (int code = 2; code < 16; ++code) EXPECT_EQ((board.bitboards[code] >> s) & 1, c == code ? 1u : 0u) << fen;
  }
  EXPECT_EQ(board.bitboards[WHITE], colours[WHITE]) << fen;
  EXPECT_EQ(board.bitboards[BLACK], colours[BLACK]) << fen;
  const int rights = ply_stack[0].castling_rights;
  EXPECT_TRUE(!(rights & CASTLE_WHITE_SHORT) || (board.squares[E1] == WHITE_KING && board.squares[H1] == WHITE_ROOK))
      << fen;
  EXPECT_TRUE(!(rights & CASTLE_WHITE_LONG) || (board.squares[E1] == WHITE_KING && board.squares[A1] == WHITE_ROOK))
      << fen;
  EXPECT_TRUE(!(rights & CASTLE_BLACK_SHORT) || (board.squares[E8] == BLACK_KING && board.squares[H8] == BLACK_ROOK))
      << fen;
  EXPECT_TRUE(!(rights & CASTLE_BLACK_LONG) || (board.squares[E8] == BLACK_KING && board.squares[A8] == BLACK_ROOK))
      << fen;
  if (const int ep = ply_stack[0].ep_target) {
    const int us = ply_stack[0].side_to_move;
    EXPECT_EQ(rank_of(ep), us == WHITE ? 5 : 2) << fen;
    EXPECT_EQ(board.squares[ep ^ 8], BLACK_PAWN - us) << fen;
  }
}

// Every prefix of good FENs and random damage to them: nothing is read past
// the text (each text sits in its own exactly sized heap block, so the
// sanitizer build sees any over-read), and a text is either taken whole
// with a sound board or refused with the previous position left alone.
TEST(SetPosition, PrefixesAndDamagedTextsAreSafe) {
  const char* good[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 2",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  const char alphabet[] = "pnbrqkPNBRQK12345678/ -wKQkqabcdefgh09x";
  std::mt19937 rng(7);
  testing::internal::CaptureStdout();  // the refusals print one line each
  int taken = 0, refused = 0;
  for (const char* fen : good) {
    std::vector<std::string> texts;
    const std::string full = fen;
    for (size_t n = 0; n <= full.size(); ++n) texts.push_back(full.substr(0, n));
    for (int i = 0; i < 300; ++i) {
      std::string t = full;
      for (int k = 1 + int(rng() % 3); k > 0; --k) {
        const size_t at = rng() % t.size();
        switch (rng() % 3) {
          case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
          case 1: t.erase(at, 1); break;
          default: t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        }
      }
      texts.push_back(t);
    }
    for (const std::string& t : texts) {
      ASSERT_TRUE(set_position(START_FEN));
      const Board before = board;
      std::unique_ptr<char[]> exact(new char[t.size() + 1]);
      memcpy(exact.get(), t.c_str(), t.size() + 1);
      if (set_position(exact.get())) {
        ++taken;
        expect_sound_board(t);
      } else {
        ++refused;
        EXPECT_EQ(memcmp(&before, &board, sizeof board), 0) << t;
      }
      if (HasFailure()) break;
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}

// Odd but playable texts are taken.
TEST(SetPosition, AcceptsOddButPlayableText) {
  const char* cases[] = {
      "4k3/8/8/8/8/8/8/R3K3 w - - 0 1 ",                      // trailing blank
      "rnbqkbnr/pppppppp/44/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",  // split digits
      "4k3/8/8/8/8/8/8/4K2X w - - 0 1",                       // unknown letter: an empty square
      "4k3/8/8/8/8/8/8/4K2b w - - 0 1",                       // a bishop beside the king gives no check
  };
  for (const char* fen : cases) EXPECT_TRUE(set_position(fen)) << fen;
  EXPECT_EQ(board.squares[H1], BLACK_LIGHT_BISHOP);
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K2X w - - 0 1"));
  EXPECT_EQ(board.squares[H1], EMPTY);
}

// The board names the fault and prints nothing; the front end reports it.
TEST(SetPosition, RejectionNamesTheReason) {
  testing::internal::CaptureStdout();
  const char* reason = nullptr;
  EXPECT_FALSE(set_position("4k3/8/8/8/8/8/8/8 w - - 0 1", &reason));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "white must have exactly one king");
}

TEST(PositionToFen, RoundTrips) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1",
      "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1",
      "r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1",
  };
  for (const char* fen : fens) {
    ASSERT_TRUE(set_position(fen));
    EXPECT_EQ(current_fen(), fen);
  }
}

TEST(PositionToFen, ShowsTheFiftyCountAndRespectsTheBuffer) {
  ASSERT_TRUE(set_position(START_FEN));
  make_move_white(make_move_code(G1, F3));
  make_move_black(make_move_code(G8, F6));
  EXPECT_EQ(current_fen(), "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 1");
  char small[10];
  memset(small, 'x', sizeof small);
  position_to_fen(small, 8);
  EXPECT_STREQ(small, "rnbqkb1");
  EXPECT_EQ(small[8], 'x');
  unmake_move_black(make_move_code(G8, F6));
  unmake_move_white(make_move_code(G1, F3));
}

TEST(NewGame, ClearsThePlyStackAndSetsTheStartPosition) {
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
  ply_stack[5].killers[0] = 0x1234;
  ply_stack[127].counter_moves[1] = 0x777;
  new_game(0);
  EXPECT_EQ(ply_stack[5].killers[0], 0);
  EXPECT_EQ(ply_stack[127].counter_moves[1], 0);
  EXPECT_EQ(current_fen(), START_FEN);
}

}  // namespace
