// Special endgames: the KPK table, the scale routines and the per-side
// special-endgame routine the evaluation calls when the material entry flags
// ask for it.
//
// Conventions: Us is the stronger side (the side whose score is positive);
// every routine reads the global board and cur_state. A scale is 0..15
// (0 = draw, 15 = no damping); scale routines return a cap that the caller
// takes the minimum with.
#pragma once

#include <cstdint>

#include "base/types.h"

// [side to move][pawn square][white king square]: bit b set when, with the
// black king on b, the side with the (white) pawn wins. Side 0 is the side
// with the pawn, side 1 the defender.
extern Bitboard kpk_table[2][64][64];

// Retrograde build; once per process at start-up (from init_eval()).
void build_kpk_table();

// Lookup from white's point of view (white owns the pawn).
inline bool kpk_won(int side_to_move, int pawn, int white_king, int black_king) {
  return (kpk_table[side_to_move][pawn][white_king] >> black_king) & 1;
}

// Scale routines; Us is the stronger side. The black versions read the
// board mirrored (the KPK table turned by 180 degrees).
template <int Us> int kpk_scale();         // king and one pawn, no bishop, against anything
template <int Us> int kbp_kb_scale();      // bishop + pawn against at least one bishop
template <int Us> int kbp_kn_scale();      // bishop + pawn against a knight, no bishop
template <int Us> int kbpp_kb_scale();     // bishop + two pawns against at least one bishop
template <int Us> int kq_kp_scale();       // queen(s) against king and one pawn
template <int Us> int kr_kp_scale();       // one rook, no pawns, against pawns
template <int Us> int krp_kr_scale();      // rook + pawn against rook(s)
template <int Us> int krpp_kr_scale();     // rook + two pawns against rook(s)
template <int Us> int krpp_krp_scale();    // rook + two pawns against rook(s) and pawns
template <int Us> int krppp_krpp_scale();  // rook + three pawns against rook(s) and 2+ pawns

// The special-endgame routine of the stronger side Us. score is the
// white-view score after the damping steps (it may be changed: halved for a
// drawish rook pawn, +500 for a won KPK), scale starts as the material
// entry's scale byte of Us and may only go down. material_flags is byte 7 of
// the material entry. Reads cur_state->attacked_by, pawn_attacks_by and
// passed_pawns, so it runs after the attack sets are complete.
// The body is in eval/endgame_impl.h, one copy per popcount build.
template <int Us, bool Hw> void special_endgame(int& score, int& scale, int material_flags);
