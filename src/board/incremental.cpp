/*
 * Defines the shared score and prefetch tables, zero until other code fills them.
 */
#include "board/incremental.h"

PackedScore pst[16][64];
PrefetchTargets prefetch_targets = {};
