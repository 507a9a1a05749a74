// Pieces the Windows files of the platform layer share.
#pragma once

#include <cstdint>

// The processor mask the process had when it first asked (before any
// pinning): its full set, which children are given too.
uintptr_t full_affinity_mask();
