#include "eval/material.h"

#include <algorithm>

#include "base/roles.h"
#include "base/shared_area.h"
#include "platform/shm.h"

MaterialEntry* material_table = nullptr;

// Fixed score corrections for particular balances, applied after the build.
// Most come in colour-mirrored pairs with opposite deltas; add rows as they
// are found.
const MaterialCorrection material_corrections[] = {
    {material_index_from_letters("KN", "KNPP"), +47},
    {material_index_from_letters("KNPP", "KN"), -47},
    {material_index_from_letters("KNP", "KNPP"), +42},
    {material_index_from_letters("KNPP", "KNP"), -42},
    // The mirrored twins of these two: flipping the board turns a dark
    // bishop into a light one.
    {material_index_from_letters("KNP", "KDPP"), +36},
    {material_index_from_letters("KLPP", "KNP"), -36},
    {material_index_from_letters("KD", "KLNP"), +120},
    {material_index_from_letters("KDNP", "KL"), -120},
    {material_index_from_letters("KRP", "KQ"), +120},
    {material_index_from_letters("KQ", "KRP"), -120},
    // No mirrored partners for these two.
    {material_index_from_letters("KQRRPPPP", "KQRLPPP"), -29},
    {material_index_from_letters("KQRRPPPP", "KQRDPPP"), -29},
};
const size_t material_correction_count = sizeof material_corrections / sizeof material_corrections[0];

namespace {

// Material values at phases 32, 24, 8 and 0.
struct Lanes {
  int v[4];
};

void add_scaled(Lanes& acc, int factor, const Lanes& values) {
  for (int i = 0; i < 4; ++i) acc.v[i] += factor * values.v[i];
}

constexpr Lanes QUEEN_VALUE = {{800, 875, 1025, 1150}};
constexpr Lanes ROOK_VALUE = {{405, 450, 550, 610}};
constexpr Lanes BISHOP_VALUE = {{280, 295, 325, 360}};
constexpr Lanes KNIGHT_VALUE = {{265, 280, 320, 355}};
constexpr Lanes PAWN_VALUE = {{80, 90, 110, 125}};
constexpr Lanes BISHOP_PAIR = {{35, 40, 50, 55}};
constexpr Lanes PAIR_PAWN_SHARE = {{0, 1, 2, 3}};      // the pair loses a little per pawn above five
constexpr Lanes KNIGHT_PAWN_SHARE = {{0, 2, 4, 5}};    // knights gain with pawns
constexpr Lanes ROOK_PAWN_SHARE = {{5, 4, 2, 0}};      // rooks gain as pawns go
constexpr Lanes MAJOR_REDUNDANCY = {{8, 10, 14, 16}};  // a second major piece is worth less
constexpr Lanes PAIR_AGAINST_NO_MINOR = {{5, 5, 5, 5}};

constexpr int LONE_PAWN_VALUE = 125;  // pawns against a side without pieces

// Counts of one side.
struct Side {
  int q, r, lb, db, n, p;
  int bishops() const { return lb + db; }
  int minors() const { return n + lb + db; }
  int majors() const { return r + q; }
  int pieces() const { return minors() + majors(); }
  int strength() const { return 5 * (r + 2 * q) + 3 * minors(); }
  int pair() const { return (lb && db) ? 1 : 0; }
  bool bare() const { return pieces() == 0 && p == 0; }
};

Side side_of(const int counts[16], int colour) {
  return Side{counts[WHITE_QUEEN + colour],       counts[WHITE_ROOK + colour],   counts[WHITE_LIGHT_BISHOP + colour],
              counts[WHITE_DARK_BISHOP + colour], counts[WHITE_KNIGHT + colour], counts[WHITE_PAWN + colour]};
}

int interpolate(const Lanes& m, int phase) {
  const int A = m.v[0], B = m.v[1], C = m.v[2], D = m.v[3];
  if (phase < 8) return (D * (8 - phase) + C * phase) / 8;
  if (phase < 24) return (C * (24 - phase) + B * (phase - 8)) / 16;
  return (A * (phase - 24) + B * (32 - phase)) / 8;
}

// The scale rules for one side (us); the caller runs them for white then
// black. s is white's view.
void few_pawns_rule(const Side& us, const Side& them, int& scale, int& mult) {
  if (us.p > 1) return;
  scale = us.p == 0 ? 10 : 13;
  if (us.r == 1 && us.pieces() == 1 && them.r == 1) mult = 11;
  if (us.majors() == 0 && us.minors() == 1 && them.pieces() >= 1) mult = std::min(mult, 1);
}

void no_pawn_rule(const Side& us, const Side& them, int& mult) {
  if (us.p != 0) return;
  const int lead = us.strength() - them.strength();
  if (lead > 3) return;
  // Two bishops still win against a knight at most.
  if (us.bishops() >= 2 && them.majors() == 0 && them.bishops() == 0 && them.n <= 1) return;
  if (us.majors() > 0 && us.pieces() > 2 && lead >= 3)
    mult = std::min(mult, 7);
  else
    mult = std::min(mult, 1);
}

void minor_only_rule(const Side& us, const Side& them, int pawn_sign, int& s, int& scale, int& mult) {
  if (us.majors() != 0) return;
  if (us.minors() == 0 && them.p > us.p) {
    s += pawn_sign * (us.p - them.p) * LONE_PAWN_VALUE;
  } else if (us.pieces() == 1 && us.bishops() == 1 && them.minors() == 1 && them.bishops() == 1 && us.lb != them.lb) {
    scale = std::min(scale, 7);
    if (us.p - them.p <= 1) scale = std::min(scale, 5);
  }
  if (us.p == 0) {
    if (us.minors() <= 1) {
      scale = 0;
    } else if (us.n == 2 && us.bishops() == 0) {
      if (them.pieces() == 0 && them.p > 0)
        mult = std::min(mult, 3);
      else
        scale = 0;
    }
  }
}

void mating_material_rule(const Side& us, const Side& them, int& scale) {
  if (them.bare() && (us.majors() > 0 || (us.n > 0 && us.bishops() > 0) || (us.lb && us.db))) scale = 15;
}

void lone_queen_rule(const Side& us, const Side& them, int& scale) {
  if (them.strength() <= 5 && them.p == 0 && us.q == 1) scale = 15;
}

}  // namespace

uint32_t material_index_of(const int counts[16]) {
  uint32_t index = 0;
  for (int code = WHITE_PAWN; code <= BLACK_QUEEN; ++code) index += uint32_t(counts[code]) * material_weight[code];
  return index;
}

namespace {

// Inlined into the table fill, where the counts stay in registers and the
// work that does not change between neighbouring entries is shared: half the
// time of a call per entry.
[[gnu::always_inline]] inline MaterialEntry compute_entry(const int counts[16]) {
  const Side w = side_of(counts, WHITE), b = side_of(counts, BLACK);

  const int phase = std::min(32, w.minors() + b.minors() + 3 * (w.r + b.r) + 6 * (w.q + b.q));

  Lanes m = {{0, 0, 0, 0}};
  add_scaled(m, w.q - b.q, QUEEN_VALUE);
  add_scaled(m, w.r - b.r, ROOK_VALUE);
  add_scaled(m, w.bishops() - b.bishops(), BISHOP_VALUE);
  add_scaled(m, w.n - b.n, KNIGHT_VALUE);
  add_scaled(m, w.p - b.p, PAWN_VALUE);
  add_scaled(m, w.pair() - b.pair(), BISHOP_PAIR);
  add_scaled(m, (b.p - 5) * b.pair() - (w.p - 5) * w.pair(), PAIR_PAWN_SHARE);
  add_scaled(m, (w.p - 5) * w.n - (b.p - 5) * b.n, KNIGHT_PAWN_SHARE);
  add_scaled(m, -((w.p - 5) * w.r - (b.p - 5) * b.r), ROOK_PAWN_SHARE);
  add_scaled(m, (b.majors() >= 2 ? 1 : 0) - (w.majors() >= 2 ? 1 : 0) + 2 * (b.r / 2 - w.r / 2), MAJOR_REDUNDANCY);
  if (w.pair() && b.minors() == 0) add_scaled(m, 1, PAIR_AGAINST_NO_MINOR);
  if (b.pair() && w.minors() == 0) add_scaled(m, -1, PAIR_AGAINST_NO_MINOR);

  int s = interpolate(m, phase);

  int w_scale = 15, b_scale = 15, w_mult = 15, b_mult = 15;
  few_pawns_rule(w, b, w_scale, w_mult);
  few_pawns_rule(b, w, b_scale, b_mult);
  no_pawn_rule(w, b, w_mult);
  no_pawn_rule(b, w, b_mult);
  minor_only_rule(w, b, +1, s, w_scale, w_mult);
  minor_only_rule(b, w, -1, s, b_scale, b_mult);

  if (w.pieces() == 1 && w.r == 1 && b.pieces() == 1 && b.r == 1) {
    w_scale = std::min(w_scale, 11);
    b_scale = std::min(b_scale, 11);
  }
  if (w.pieces() == 1 && w.q == 1 && b.pieces() == 1 && b.q == 1) {
    w_scale = std::min(w_scale, 11);
    b_scale = std::min(b_scale, 11);
  }
  if (w.q == 0 && b.q == 0 && w.r == 1 && b.r == 1 && w.minors() == 1 && b.minors() == 1 && w.bishops() == 1 &&
      b.bishops() == 1 && w.lb != b.lb) {
    w_scale = std::min(w_scale, 12);
    b_scale = std::min(b_scale, 12);
  }

  mating_material_rule(w, b, w_scale);
  mating_material_rule(b, w, b_scale);
  lone_queen_rule(w, b, w_scale);
  lone_queen_rule(b, w, b_scale);

  s = s * (s > 0 ? w_mult : b_mult) / 15;

  uint8_t flags = 0;
  if (w.pieces() <= 1 || b.pieces() == 0) flags |= MF_WHITE_ENDGAME;
  if (b.pieces() <= 1 || w.pieces() == 0) flags |= MF_BLACK_ENDGAME;
  if (w.majors() == 0 && w.n == 0 && w.bishops() <= 1) flags |= MF_WHITE_BISHOP_ONLY;
  if (b.majors() == 0 && b.n == 0 && b.bishops() <= 1) flags |= MF_BLACK_BISHOP_ONLY;
  if (w.majors() == 0) flags |= MF_WHITE_NO_MAJOR;
  if (b.majors() == 0) flags |= MF_BLACK_NO_MAJOR;
  if (w.minors() == 0) flags |= MF_WHITE_NO_MINOR;
  if (b.minors() == 0) flags |= MF_BLACK_NO_MINOR;

  MaterialEntry e;
  e.score = int16_t(s);
  e.white_scale = uint8_t(w_scale);
  e.black_scale = uint8_t(b_scale);
  e.phase = uint8_t(phase);
  e.white_pieces = uint8_t(w.pieces());
  e.black_pieces = uint8_t(b.pieces());
  e.flags = flags;
  return e;
}

}  // namespace

MaterialEntry compute_material_entry(const int counts[16]) { return compute_entry(counts); }

void init_material_region() {
  char name[64];
  shm_name(name, sizeof name, "MATERIAL", owner_id);
  void* region = is_child ? shm_open_existing(name, MATERIAL_TABLE_BYTES) : shm_create(name, MATERIAL_TABLE_BYTES);
  if (!region) shared_region_failed("MATERIAL");
  material_table = static_cast<MaterialEntry*>(region);
  prefetch_targets.material_table = reinterpret_cast<const char*>(material_table);
  if (!is_child)
    for (int i = 0; i < MATERIAL_TABLE_ENTRIES; ++i) material_table[i].phase = MATERIAL_UNCOMPUTED;
}

void fill_material_table() {
  if (is_child || !material_table) return;  // children only read the main process's table
  // Every combination is visited once and its entry depends on its counts
  // alone, so any order gives the same table. Nesting the loops from the
  // heaviest weight (black pawns) to the lightest (white queens) walks the
  // index 0, 1, 2, ... and writes the table sequentially; the other way
  // round, every write would land 840 KB from the previous one.
  int c[16] = {};
  for (c[BLACK_PAWN] = 0; c[BLACK_PAWN] <= 8; ++c[BLACK_PAWN])
    for (c[WHITE_PAWN] = 0; c[WHITE_PAWN] <= 8; ++c[WHITE_PAWN])
      for (c[BLACK_KNIGHT] = 0; c[BLACK_KNIGHT] <= 2; ++c[BLACK_KNIGHT])
        for (c[WHITE_KNIGHT] = 0; c[WHITE_KNIGHT] <= 2; ++c[WHITE_KNIGHT])
          for (c[BLACK_DARK_BISHOP] = 0; c[BLACK_DARK_BISHOP] <= 1; ++c[BLACK_DARK_BISHOP])
            for (c[WHITE_DARK_BISHOP] = 0; c[WHITE_DARK_BISHOP] <= 1; ++c[WHITE_DARK_BISHOP])
              for (c[BLACK_LIGHT_BISHOP] = 0; c[BLACK_LIGHT_BISHOP] <= 1; ++c[BLACK_LIGHT_BISHOP])
                for (c[WHITE_LIGHT_BISHOP] = 0; c[WHITE_LIGHT_BISHOP] <= 1; ++c[WHITE_LIGHT_BISHOP])
                  for (c[BLACK_ROOK] = 0; c[BLACK_ROOK] <= 2; ++c[BLACK_ROOK])
                    for (c[WHITE_ROOK] = 0; c[WHITE_ROOK] <= 2; ++c[WHITE_ROOK])
                      for (c[BLACK_QUEEN] = 0; c[BLACK_QUEEN] <= 2; ++c[BLACK_QUEEN])
                        for (c[WHITE_QUEEN] = 0; c[WHITE_QUEEN] <= 2; ++c[WHITE_QUEEN]) {
                          MaterialEntry& e = material_table[material_index_of(c)];
                          if (e.phase == MATERIAL_UNCOMPUTED) e = compute_entry(c);
                        }

  for (size_t i = 0; i < material_correction_count; ++i) {
    const MaterialCorrection& fix = material_corrections[i];
    if (fix.index < 0 || fix.index >= MATERIAL_TABLE_ENTRIES) continue;
    MaterialEntry& e = material_table[fix.index];
    e.score = int16_t(e.score + int16_t(fix.delta));
  }
}

bool material_in_range(const Board& b) {
  for (int code = WHITE_PAWN; code <= BLACK_QUEEN; ++code)
    if (__builtin_popcountll(b.bitboards[code]) > material_count_limit[code]) return false;
  return true;
}

uint32_t board_material_index(const Board& b) {
  uint32_t index = 0;
  for (int code = WHITE_PAWN; code <= BLACK_QUEEN; ++code)
    index += uint32_t(__builtin_popcountll(b.bitboards[code])) * material_weight[code];
  return material_in_range(b) ? index : index | UNUSUAL_MATERIAL;
}
