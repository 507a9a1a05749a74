// Piece-square values: one packed (mg, eg) score per piece code and square,
// from white's point of view, without material. Built once per process.
#pragma once

#include "base/types.h"

// pst[code][square]. Codes 0 and 1 are zero; a black code holds the negated
// white value of the square turned by 180 degrees.
extern PackedScore pst[16][64];

void init_pst();
