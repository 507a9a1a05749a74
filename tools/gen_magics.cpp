// Finds magic multipliers for the bishop and rook attack lookups and prints
// them as two C++ constant tables. Run once; the output is pasted into
// src/board/tables.cpp. Shifts are 64 minus the number of relevant mask bits,
// so every square's block is as small as the mask allows.
//
// A multiplier is accepted when every subset of the mask maps to a slot that
// holds no different attack set (equal sets may share a slot).
//
// usage: gen_magics [seed]
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using u64 = uint64_t;

static u64 rng_state = 0x9E3779B97F4A7C15ULL;
static u64 rng() {  // xorshift64*
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return rng_state * 0x2545F4914F6CDD1DULL;
}
static u64 sparse_random() { return rng() & rng() & rng(); }

static u64 walk(int s, u64 occ, const int (*dirs)[2]) {
  u64 att = 0;
  int f0 = s & 7, r0 = s >> 3;
  for (int d = 0; d < 4; ++d) {
    int f = f0 + dirs[d][0], r = r0 + dirs[d][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      u64 b = u64(1) << (f + 8 * r);
      att |= b;
      if (occ & b) break;
      f += dirs[d][0];
      r += dirs[d][1];
    }
  }
  return att;
}

static const int BISHOP_DIRS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
static const int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Mask: the attack set on an empty board without the squares where a blocker
// cannot change anything (the last square of each ray).
static u64 relevant_mask(int s, bool rook) {
  u64 rays = walk(s, 0, rook ? ROOK_DIRS : BISHOP_DIRS);
  if (!rook) return rays & 0x007E7E7E7E7E7E00ULL;
  const u64 file_a = 0x0101010101010101ULL, file_h = file_a << 7, rank_1 = 0xFF, rank_8 = rank_1 << 56;
  int f = s & 7, r = s >> 3;
  if (f != 0) rays &= ~file_a;
  if (f != 7) rays &= ~file_h;
  if (r != 0) rays &= ~rank_1;
  if (r != 7) rays &= ~rank_8;
  return rays;
}

struct Square {
  u64 mask;
  int bits;
  std::vector<u64> occ, att;
};

static Square prepare(int s, bool rook) {
  Square q;
  q.mask = relevant_mask(s, rook);
  q.bits = __builtin_popcountll(q.mask);
  int sq[12], n = 0;
  for (u64 m = q.mask; m; m &= m - 1) sq[n++] = __builtin_ctzll(m);
  for (int i = 0; i < (1 << n); ++i) {
    u64 occ = 0;
    for (int k = 0; k < n; ++k)
      if (i & (1 << k)) occ |= u64(1) << sq[k];
    q.occ.push_back(occ);
    q.att.push_back(walk(s, occ, rook ? ROOK_DIRS : BISHOP_DIRS));
  }
  return q;
}

static bool works(const Square& q, u64 magic, std::vector<u64>& slots, std::vector<int>& stamp, int round) {
  int shift = 64 - q.bits;
  for (size_t i = 0; i < q.occ.size(); ++i) {
    size_t idx = size_t((q.occ[i] * magic) >> shift);
    if (stamp[idx] != round) {
      stamp[idx] = round;
      slots[idx] = q.att[i];
    } else if (slots[idx] != q.att[i]) {
      return false;
    }
  }
  return true;
}

static u64 find(int s, bool rook, u64 preferred) {
  Square q = prepare(s, rook);
  std::vector<u64> slots(size_t(1) << q.bits);
  std::vector<int> stamp(size_t(1) << q.bits, -1);
  int round = 0;
  if (preferred && works(q, preferred, slots, stamp, round++)) return preferred;
  if (preferred) fprintf(stderr, "preferred multiplier for square %d fails, searching\n", s);
  for (;;) {
    u64 m = sparse_random();
    // Cheap filter: the top byte of mask * m needs enough bits to spread.
    if (__builtin_popcountll((q.mask * m) & 0xFF00000000000000ULL) < 6) continue;
    if (works(q, m, slots, stamp, round++)) return m;
  }
}

static void print_table(const char* name, const u64* m) {
  printf("const uint64_t %s[64] = {\n", name);
  for (int s = 0; s < 64; ++s)
    printf("%s0x%" PRIx64 "ULL,%s", (s % 4 == 0) ? "    " : " ", m[s], (s % 4 == 3) ? "\n" : "");
  printf("};\n");
}

int main(int argc, char** argv) {
  if (argc > 1) rng_state = strtoull(argv[1], nullptr, 0) | 1;
  u64 bishop[64], rook[64];
  // Multipliers known to work for a1 are kept.
  for (int s = 0; s < 64; ++s) bishop[s] = find(s, false, s == 0 ? 0x48610528020080ULL : 0);
  for (int s = 0; s < 64; ++s) rook[s] = find(s, true, s == 0 ? 0x800011400080a6ULL : 0);
  print_table("bishop_magic", bishop);
  print_table("rook_magic", rook);
  return 0;
}
