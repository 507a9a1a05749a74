#include "platform/jump.h"

// Out of line: the builtin jump must not end up in the function that saved.
__attribute__((noinline)) void jump_to(JumpContext& ctx) { __builtin_longjmp(reinterpret_cast<void**>(ctx.words), 1); }
