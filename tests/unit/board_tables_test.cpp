/*
 * Checks the precomputed tables that the board code reads instead of calculating: bit scans,
 * slider lookups, square relations and hash keys. Expected values come from a second route, such
 * as walking squares or rays, replaying the random draws, or short lists worked out by hand. The
 * tests read global tables that must already be built, and some of them change globals such as
 * key_seed, owner_id and magic_table. The last two tests cover a process that attaches to an
 * existing lookup table, first in a forked child and then with an owner id that has no region.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>

#include "board/makemove.h"
#include "board_test_env.h"

namespace {

// Occupancies that mix sparse, dense and random boards, including bits
// outside the lookup masks (the lookups must ignore those).
std::vector<Bitboard> sample_occupancies() {
  // The fixed seed gives the same boards on every run, so a failure can be reproduced.
  std::mt19937_64 rng(12345);
  // Hand-picked extremes: the empty board, the full board, two complete ranks, and the four corner
  // bits 0, 7, 56 and 63.
  std::vector<Bitboard> occ = {0, ~Bitboard(0), 0x00FF00000000FF00ULL, 0x8100000000000081ULL};
  // ANDing three random words leaves each bit set with chance 1/8, about 8 bits a board, while
  // ORing two gives 3/4, about 48. With the four fixed boards this makes 1204.
  for (int i = 0; i < 400; ++i) {
    const Bitboard a = rng(), b = rng(), c = rng();
    occ.push_back(a & b & c);  // sparse
    occ.push_back(a);          // half full
    occ.push_back(a | b);      // dense
  }
  return occ;
}

// The bit scans against a square-by-square walk, on every single bit and on
// boards whose lowest or highest bit falls in either 32-bit half (a 32-bit
// build scans the halves itself).
TEST(BitScans, LowestAndHighestSquareOfAnyBoard) {
  std::vector<Bitboard> boards = sample_occupancies();
  for (int s = 0; s < 64; ++s) boards.push_back(square_bb(s));
  // These three put the edge of the set bits at the 32-bit seam: the first has only bit 32, the
  // second ends at bit 31, and the third starts at bit 32.
  boards.push_back(0x0000000100000000ULL);
  boards.push_back(0x00000000FFFFFFFFULL);
  boards.push_back(0xFFFFFFFF00000000ULL);
  for (Bitboard b : boards) {
    // The samples contain the empty board, which has no lowest or highest bit; the two walks below
    // would run off the board on it.
    if (!b) continue;
    int low = 0, high = 63;
    while (!(b & square_bb(low))) ++low;
    while (!(b & square_bb(high))) --high;
    EXPECT_EQ(lsb(b), low) << std::hex << b;
    EXPECT_EQ(msb(b), high) << std::hex << b;
    Bitboard rest = b;
    // pop_lsb both returns the lowest square and clears it in its argument. b & (b - 1) clears the
    // same bit, for example 1100 becomes 1000 in binary.
    EXPECT_EQ(pop_lsb(rest), low);
    EXPECT_EQ(rest, b & (b - 1));
  }
}

TEST(MagicLookup, MatchesRayWalkersOnEverySquare) {
  const auto occs = sample_occupancies();
  for (int s = 0; s < 64; ++s) {
    for (Bitboard occ : occs) {
      ASSERT_EQ(bishop_attacks(s, occ), ray_bishop_attacks(s, occ)) << "bishop on " << s;
      ASSERT_EQ(rook_attacks(s, occ), ray_rook_attacks(s, occ)) << "rook on " << s;
      ASSERT_EQ(queen_attacks(s, occ), ray_bishop_attacks(s, occ) | ray_rook_attacks(s, occ));
    }
  }
}

// Every subset of every mask: the table has no collision anywhere.
TEST(MagicLookup, EverySubsetOfEveryMask) {
  for (int s = 0; s < 64; ++s) {
    for (int rook = 0; rook < 2; ++rook) {
      const Bitboard mask = rook ? rook_mask[s] : bishop_mask[s];
      Bitboard subset = 0;
      // The empty subset is both the first value tested and the sign that the cycle is complete,
      // so the condition has to come after the body.
      do {
        const Bitboard want = rook ? ray_rook_attacks(s, subset) : ray_bishop_attacks(s, subset);
        const Bitboard got = rook ? rook_attacks(s, subset) : bishop_attacks(s, subset);
        ASSERT_EQ(got, want) << (rook ? "rook " : "bishop ") << s << " occ " << subset;
        // Subtracting the mask carries through the gaps between its bits. With mask 101 in binary
        // the subsets run 000, 001, 100, 101 and then wrap to 000.
        subset = (subset - mask) & mask;  // next subset (carry-rippler)
      } while (subset);
    }
  }
}

TEST(MagicLookup, KnownAttackSets) {
  struct Case {
    const char* what;
    Bitboard got, want;
  };
  // Blockers belong to the attack set whatever their colour, so a3 and c1 are expected for the
  // blocked rook. The two rows that count squares store the count as a Bitboard to fit the same
  // struct.
  const Case cases[] = {
      {"rook a1 empty", rook_attacks(A1, 0), (file_mask[0] | rank_mask[0]) & ~square_bb(A1)},
      {"rook a1 blocked a3 c1", rook_attacks(A1, squares_of({A3, C1})), squares_of({A2, A3, B1, C1})},
      {"bishop d4 empty (13 squares)", Bitboard(__builtin_popcountll(bishop_attacks(D4, 0))), 13},
      {"rook a1 empty (14 squares)", Bitboard(__builtin_popcountll(rook_attacks(A1, 0))), 14},
      {"bishop c1 own pawns b2 d2", bishop_attacks(C1, squares_of({B2, D2})), squares_of({B2, D2})},
      {"queen d1 start position", queen_attacks(D1, rank_mask[0] | rank_mask[1] | rank_mask[6] | rank_mask[7]),
       squares_of({C1, E1, C2, D2, E2})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MagicLayout, MasksShiftsAndOffsets) {
  EXPECT_EQ(bishop_magic[A1], 0x48610528020080ULL);
  EXPECT_EQ(rook_magic[A1], 0x800011400080a6ULL);
  // Bishop entries come first and rook entries follow. A square owns 1 << (64 - shift) slots: a1
  // has bishop shift 58, hence 64 slots, and the next bishop starts at 64. The last rook, with
  // shift 52, takes 4096 slots from 103552, which ends the table at 107648.
  EXPECT_EQ(bishop_offset[0], 0);
  EXPECT_EQ(bishop_offset[1], 64);
  EXPECT_EQ(rook_offset[0], MAGIC_BISHOP_ENTRIES);
  EXPECT_EQ(rook_offset[63], 103552);
  EXPECT_EQ(rook_offset[63] + (1 << (64 - rook_shift[63])), MAGIC_TABLE_ENTRIES);

  struct ShiftCase {
    int square, bishop, rook;
  };
  // Each shift is 64 minus the number of squares in the mask. The bishop mask of d4 below has 9
  // squares, giving 55, and the rook mask of a1 has 12, giving 52.
  const ShiftCase shifts[] = {
      {A1, 58, 52}, {H8, 58, 52}, {A4, 59, 53}, {E1, 59, 53}, {B2, 59, 54},
      {C3, 57, 54}, {F6, 57, 54}, {D4, 55, 54}, {E5, 55, 54}, {B7, 59, 54},
  };
  for (const auto& c : shifts) {
    EXPECT_EQ(bishop_shift[c.square], c.bishop) << c.square;
    EXPECT_EQ(rook_shift[c.square], c.rook) << c.square;
  }
  // Masks leave out the last square of each ray, because a piece there cannot shorten the attack:
  // the d4 bishop mask stops at b2, not a1.
  EXPECT_EQ(bishop_mask[D4], squares_of({C3, B2, E5, F6, G7, C5, B6, E3, F2}));
  EXPECT_EQ(rook_mask[A1], squares_of({A2, A3, A4, A5, A6, A7, B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(rook_mask[E4], squares_of({E2, E3, E5, E6, E7, B4, C4, D4, F4, G4}));
}

TEST(RelationTables, KnownSquares) {
  struct Case {
    const char* what;
    Bitboard got, want;
  };
  // The tables differ in which squares they leave out. between omits both ends, line_through runs
  // from edge to edge but omits the two given squares, and center_diagonal omits its own square.
  // adjacent_up and adjacent_down include the neighbours on the square's own rank.
  const Case cases[] = {
      {"knight a1", knight_attacks[A1], squares_of({B3, C2})},
      {"knight e4", knight_attacks[E4], squares_of({D2, F2, C3, G3, C5, G5, D6, F6})},
      {"king h8", king_attacks[H8], squares_of({G8, G7, H7})},
      {"pawn white a2", pawn_attacks[WHITE][A2], squares_of({B3})},
      {"pawn black h7", pawn_attacks[BLACK][H7], squares_of({G6})},
      {"pawn white e8", pawn_attacks[WHITE][E8], 0},
      {"square_ahead h8", square_ahead[H8], 0},
      {"square_ahead e4", square_ahead[E4], squares_of({E5})},
      {"square_behind a1", square_behind[A1], 0},
      {"file_ahead e6", file_ahead[E6], squares_of({E7, E8})},
      {"file_behind b2", file_behind[B2], squares_of({B1})},
      {"adjacent_up a7", adjacent_up[A7], squares_of({B7, B8})},
      {"adjacent_down c1", adjacent_down[C1], squares_of({B1, D1})},
      {"between a1 h8", between[A1][H8], squares_of({B2, C3, D4, E5, F6, G7})},
      {"between h8 a1", between[H8][A1], squares_of({B2, C3, D4, E5, F6, G7})},
      {"between a1 b3 (not aligned)", between[A1][B3], 0},
      {"between e1 e2 (neighbours)", between[E1][E2], 0},
      {"between a4 h4", between[A4][H4], squares_of({B4, C4, D4, E4, F4, G4})},
      {"line a1 c3", line_through[A1][C3], squares_of({B2, D4, E5, F6, G7, H8})},
      {"line b1 b5", line_through[B1][B5], squares_of({B2, B3, B4, B6, B7, B8})},
      {"line a1 b3 (not aligned)", line_through[A1][B3], 0},
      {"center_diagonal b2 (a1-d4 quarter)", center_diagonal[B2], squares_of({A1, C3, D4, E5, F6, G7, H8})},
      {"center_diagonal g7 (e5-h8 quarter)", center_diagonal[G7], squares_of({A1, B2, C3, D4, E5, F6, H8})},
      {"center_diagonal b7 (a5-d8 quarter)", center_diagonal[B7], squares_of({A8, C6, D5, E4, F3, G2, H1})},
      {"center_diagonal g1 (e1-h4 quarter)", center_diagonal[G1], squares_of({F2, E3, D4, C5, B6, A7})},
      {"within_two a1", within_two[A1], squares_of({A2, A3, B1, B2, B3, C1, C2, C3})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Properties over all squares that a wrong step or a wrong classification breaks.
TEST(RelationTables, HoldOnEverySquare) {
  int knight_total = 0, king_total = 0;
  for (int s = 0; s < 64; ++s) {
    knight_total += __builtin_popcountll(knight_attacks[s]);
    king_total += __builtin_popcountll(king_attacks[s]);
    EXPECT_EQ(queen_rays[s], rook_rays[s] | bishop_rays[s]);
    EXPECT_EQ(rook_rays[s], (file_mask[file_of(s)] | rank_mask[rank_of(s)]) & ~square_bb(s));
    EXPECT_EQ(rook_rays[s], rook_attacks(s, 0));
    EXPECT_EQ(bishop_rays[s], bishop_attacks(s, 0));
    EXPECT_EQ(file_ahead[s] | file_behind[s], file_mask[file_of(s)] & ~square_bb(s));
    // Together the two colours capture on the diagonal neighbours, which are the king steps that
    // also lie on a bishop ray.
    EXPECT_EQ(pawn_attacks[WHITE][s] | pawn_attacks[BLACK][s], king_attacks[s] & bishop_rays[s]);
    EXPECT_EQ(pawn_attacks[WHITE][s] & pawn_attacks[BLACK][s], 0u);
    EXPECT_NE(knight_two_step[s] & square_bb(s), 0u) << "a knight two steps away includes its own square";
    for (int t = 0; t < 64; ++t) {
      EXPECT_EQ(between[s][t], between[t][s]);
      EXPECT_EQ(line_through[s][t], line_through[t][s]);
      EXPECT_EQ(between[s][t] & ~line_through[s][t], 0u);
      // Two squares are two knight moves apart exactly when some square is a knight move from
      // both, as b3 is for a1 and c1. With t equal to s this holds trivially.
      EXPECT_EQ((knight_two_step[s] >> t) & 1, (knight_attacks[s] & knight_attacks[t]) ? 1u : 0u);
      if (queen_rays[s] & square_bb(t)) {
        // A slider on s with a blocker on t reaches t exactly through `between`.
        const Bitboard walk = ray_bishop_attacks(s, square_bb(t)) | ray_rook_attacks(s, square_bb(t));
        const Bitboard ray_to_t = walk & (between[s][t] | square_bb(t));
        EXPECT_EQ(ray_to_t, between[s][t] | square_bb(t));
        // The line: every u with s, t and u in a row, in any order.
        Bitboard line = square_bb(s) | square_bb(t) | between[s][t];
        // Extends the line beyond both ends. For s = c3 and t = e5, g7 joins because e5 lies
        // between c3 and g7, and a1 joins because c3 lies between e5 and a1.
        for (int u = 0; u < 64; ++u)
          if ((between[s][u] & square_bb(t)) || (between[t][u] & square_bb(s))) line |= square_bb(u);
        EXPECT_EQ(line_through[s][t], line & ~square_bb(s) & ~square_bb(t)) << s << " " << t;
      } else {
        EXPECT_EQ(between[s][t], 0u);
        EXPECT_EQ(line_through[s][t], 0u);
      }
    }
  }
  // The king total can be checked by hand: 4 corners with 3 moves, 24 other edge squares with 5
  // and 36 inner squares with 8 make 12 + 120 + 288 = 420.
  EXPECT_EQ(knight_total, 336);
  EXPECT_EQ(king_total, 420);
}

TEST(RandomGenerator, FirstDrawFollowsTheRecurrence) {
  // Each draw advances the global key_seed, so it is saved here and put back at the end.
  const uint64_t saved = key_seed;
  key_seed = 1;
  // The multiplication wraps modulo 2^64, and the draw returns the upper 32 bits of the new state.
  const uint64_t state1 = 1ULL * 6364136223846793005ULL + 1442695040888963407ULL;
  EXPECT_EQ(next_random32(), uint32_t(state1 >> 32));
  // random64 packs the low halves of four draws, first draw highest.
  key_seed = 1;
  uint64_t parts[4];
  for (auto& p : parts) p = next_random32() & 0xFFFF;
  // Rewinding makes random64 consume the same four draws that were just collected in parts.
  key_seed = 1;
  EXPECT_EQ(random64(), (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3]);
  key_seed = saved;
}

TEST(ZobristKeys, DrawnInOrderAndDistinct) {
  // Replays the draws from the starting seed. Order matters: one additional or missing draw during
  // key setup would shift every key after it.
  key_seed = 1;
  EXPECT_EQ(side_key, random64()) << "side_key is the first draw";
  for (int f = 0; f < 8; ++f) EXPECT_EQ(ep_keys[f], random64());
  for (int r = 0; r < 16; ++r) EXPECT_EQ(castle_keys[r], random64());
  // Code 0 is no piece, but this entry is the constant that the root hash_key starts from.
  EXPECT_EQ(piece_keys[0][0], random64());
  std::set<uint64_t> seen = {side_key};
  for (uint64_t k : ep_keys) seen.insert(k);
  for (uint64_t k : castle_keys) seen.insert(k);
  for (int c = 2; c < 16; ++c)
    for (int s = 0; s < 64; ++s) seen.insert(piece_keys[c][s]);
  // The set drops duplicates, so the size reaches 921 only if no two keys are equal. Piece codes
  // start at 2.
  EXPECT_EQ(seen.size(), 1u + 8 + 16 + 14 * 64);
  // XORing a zero key would leave the hash unchanged, hiding the feature it stands for.
  EXPECT_EQ(seen.count(0), 0u);
}

// A child process opens the main process's magic region by name instead of
// building it, and draws the same keys.
TEST(ChildProcess, OpensTheSharedRegionAndAgrees) {
  // The snapshot is taken before the fork so that the child inherits it. The child must append its
  // keys in this same order for the vectors to compare equal.
  std::vector<uint64_t> parent_keys(piece_keys[0], piece_keys[0] + 16 * 64);
  parent_keys.push_back(side_key);
  for (uint64_t k : castle_keys) parent_keys.push_back(k);
  for (uint64_t k : ep_keys) parent_keys.push_back(k);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child works on its own copy of the globals, so the parent's stay intact. It reports
  // through exit codes, and _exit skips the exit handlers and buffered output it inherited from
  // the test runner.
  if (pid == 0) {
    // As a child would: the role from the command line, then open by name.
    is_child = 1;
    is_main = 0;
    // The mapping survives the fork, so the old pointer would still work. Clearing it and
    // demanding a different address shows that the region was really opened again.
    Bitboard* inherited = magic_table;
    magic_table = nullptr;
    // Inherited keys would match by themselves; wiping them makes init_keys prove that it draws
    // them anew.
    memset(piece_keys, 0, sizeof piece_keys);
    side_key = 0;
    if (!attach_magic_table() || magic_table == inherited) _exit(2);
    init_keys();
    std::vector<uint64_t> keys(piece_keys[0], piece_keys[0] + 16 * 64);
    keys.push_back(side_key);
    for (uint64_t k : castle_keys) keys.push_back(k);
    for (uint64_t k : ep_keys) keys.push_back(k);
    if (keys != parent_keys) _exit(3);
    for (int s = 0; s < 64; ++s)
      for (Bitboard occ : {Bitboard(0), Bitboard(0x0000FF0000FF0000ULL), Bitboard(0x123456789ABCDEFULL)})
        if (bishop_attacks(s, occ) != ray_bishop_attacks(s, occ) || rook_attacks(s, occ) != ray_rook_attacks(s, occ))
          _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has meaning only after a normal exit, so a child killed by a signal fails
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: region not opened, 3: keys differ, 4: lookups differ";
}

TEST(ChildProcess, MissingRegionIsReported) {
  const int saved_owner = owner_id, saved_child = is_child;
  Bitboard* saved_table = magic_table;
  owner_id = 999999999;  // no main process with this id
  is_child = 1;
  // A non-fatal check, so the globals below are restored even if it fails; later lookups in this
  // process depend on magic_table.
  EXPECT_FALSE(attach_magic_table());
  owner_id = saved_owner;
  is_child = saved_child;
  magic_table = saved_table;
}

}  // namespace
