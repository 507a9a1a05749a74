// The non-local jump: back into the saving frame from deep below, with the
// values the saving frame and its callers hold in callee-saved registers
// intact and the stack where it was.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/jump.h"

namespace {

JumpContext target;
volatile uint64_t seed = 0x9E3779B97F4A7C15ull;  // opaque to the optimiser
// Recurses with integers and doubles live across each call, so every frame
// fills the callee-saved registers (xmm6 to xmm15 too on 64-bit Windows)
// with its own values, then jumps from the bottom.
__attribute__((noinline)) uint64_t descend(int depth, uint64_t a, double x) {
  const uint64_t b = a * 6364136223846793005ull + uint64_t(depth);
  const uint64_t c = b ^ (b >> 29), d = c + 0x1234567;
  const double y = x * 1.000001 + depth, z = y * 0.5 + 3.0, w = z - y;
  if (depth < 0) return a;  // never: callers start at 0 or above
  if (depth == 0) jump_to(target);
  return descend(depth - 1, d, w) + b + c + d + uint64_t(y + z + w);
}

struct Kept {
  uint64_t i0, i1, i2, i3, i4;
  double f0, f1, f2, f3;
};

Kept make_kept(uint64_t s) {
  return {s, s * 3, s ^ 0xFF, s + 7, s >> 3, double(s % 1000) + 0.25, double(s % 77) * 1.5, -2.75, double(s % 13)};
}

// Saves, descends and comes back through the jump. Returns the values it
// held across the save, which it computed before and reads after.
__attribute__((noinline)) Kept save_and_descend(int depth, int* came_back) {
  const uint64_t s = seed;
  const uint64_t i0 = s, i1 = s * 3, i2 = s ^ 0xFF, i3 = s + 7, i4 = s >> 3;
  const double f0 = double(s % 1000) + 0.25, f1 = double(s % 77) * 1.5, f2 = -2.75, f3 = double(s % 13);
  if (save_context(target) != 0) {
    *came_back = 1;
    return {i0, i1, i2, i3, i4, f0, f1, f2, f3};
  }
  descend(depth, s, f0);
  return {};  // not reached: the bottom always jumps
}

void expect_kept(const Kept& got, const Kept& want) {
  EXPECT_EQ(got.i0, want.i0);
  EXPECT_EQ(got.i1, want.i1);
  EXPECT_EQ(got.i2, want.i2);
  EXPECT_EQ(got.i3, want.i3);
  EXPECT_EQ(got.i4, want.i4);
  EXPECT_EQ(got.f0, want.f0);
  EXPECT_EQ(got.f1, want.f1);
  EXPECT_EQ(got.f2, want.f2);
  EXPECT_EQ(got.f3, want.f3);
}

TEST(Jump, ComesBackFromDeepBelowWithTheSavingFramesValues) {
  const Kept want = make_kept(seed);
  for (int depth : {0, 1, 10, 1000}) {
    SCOPED_TRACE(depth);
    int came_back = 0;
    expect_kept(save_and_descend(depth, &came_back), want);
    EXPECT_EQ(came_back, 1);
  }
}

TEST(Jump, CallersOfTheSavingFrameKeepTheirRegisters) {
  // Values live across the call in this frame's callee-saved registers: the
  // saving frame has to give them back although its callees never returned.
  const uint64_t s = seed;
  uint64_t a = s * 5, b = s ^ 0xABCDEF, c = s + 99, d = s >> 7, e = s * s;
  double x = double(s % 101) + 0.5, y = double(s % 37) * 2.25, z = -double(s % 11), v = 1.0 / double(s % 7 + 1);
  int came_back = 0;
  save_and_descend(500, &came_back);
  EXPECT_EQ(came_back, 1);
  EXPECT_EQ(a, s * 5);
  EXPECT_EQ(b, s ^ 0xABCDEF);
  EXPECT_EQ(c, s + 99);
  EXPECT_EQ(d, s >> 7);
  EXPECT_EQ(e, s * s);
  EXPECT_EQ(x, double(s % 101) + 0.5);
  EXPECT_EQ(y, double(s % 37) * 2.25);
  EXPECT_EQ(z, -double(s % 11));
  EXPECT_EQ(v, 1.0 / double(s % 7 + 1));
}

TEST(Jump, RepeatedJumpsLeaveTheStackWhereItWas) {
  // A jump that left stack behind would run out of it long before the end.
  const Kept want = make_kept(seed);
  for (int i = 0; i < 20000; i++) {
    int came_back = 0;
    const Kept got = save_and_descend(64, &came_back);
    ASSERT_EQ(came_back, 1) << i;
    ASSERT_EQ(got.i3, want.i3) << i;
    ASSERT_EQ(got.f1, want.f1) << i;
  }
}

}  // namespace
