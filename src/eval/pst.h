// Piece-square values: one packed (mg, eg) score per piece code and square,
// from white's point of view, without material. Built once per process.
#pragma once

#include "base/types.h"
#include "board/incremental.h"  // pst[code][square]

void init_pst();
