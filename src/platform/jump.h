// Saved execution contexts for the engine's non-local jumps (restart, search
// abort, split-point cutoff, abandoned split move).
//
// GCC's setjmp builtins: the context is five words (frame, resume address,
// stack), and the jump restores them without unwinding the frames in
// between. The C library's longjmp on 64-bit Windows unwinds through the
// system's exception machinery instead, and one form everywhere keeps the
// shared records the same size on every platform. So: nothing with a
// destructor lives between a save and its jump, and locals changed after
// the save are volatile or re-read.
#pragma once

#include <cstdint>

// A multiple of 8 bytes (a sixth word on 32-bit systems), so that what
// follows it in a shared record starts at the same offset whether the
// system aligns 64-bit fields to 4 or to 8.
struct JumpContext {
  intptr_t words[sizeof(intptr_t) == 8 ? 5 : 6];
};
static_assert(sizeof(JumpContext) % 8 == 0);

// 0 when the context was saved, 1 when it is reached again by jump_to. A
// macro, because the save must happen in the frame the jump returns to.
#define save_context(ctx) __builtin_setjmp(reinterpret_cast<void**>((ctx).words))

// Returns to the frame that saved ctx; that frame must still be live. Never
// call it from the function that saved the same context.
[[noreturn]] void jump_to(JumpContext& ctx);
