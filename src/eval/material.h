// The material table: one 8-byte entry for every combination of piece counts
// a normal game reaches, computed once by the main process into a shared
// region that child processes only map. PlyState::material_index is the
// index into it, kept by set-up and make-move through material_weight.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/types.h"
#include "board/incremental.h"  // material_weight, material_count_limit, UNUSUAL_MATERIAL

constexpr int MATERIAL_TABLE_ENTRIES = 944784;

struct MaterialEntry {
  int16_t score;         // centipawns, white's view, phase-interpolated
  uint8_t white_scale;   // 0..15, applied when the final score favours white
  uint8_t black_scale;   // 0..15, applied when it favours black or is 0
  uint8_t phase;         // 0..32 (32 = all pieces); MATERIAL_UNCOMPUTED while building
  uint8_t white_pieces;  // white pieces other than pawns and king
  uint8_t black_pieces;
  uint8_t flags;  // MF_* below
};
static_assert(sizeof(MaterialEntry) == 8 && sizeof(MaterialEntry) == PREFETCH_MATERIAL_ENTRY_BYTES);
static_assert(offsetof(MaterialEntry, phase) == 4 && offsetof(MaterialEntry, flags) == 7);

constexpr uint8_t MATERIAL_UNCOMPUTED = 0xFF;
constexpr size_t MATERIAL_TABLE_BYTES = size_t(MATERIAL_TABLE_ENTRIES) * sizeof(MaterialEntry);

// Entry flags.
constexpr uint8_t MF_WHITE_ENDGAME = 1;      // white has <= 1 piece, or black has none: white routine
constexpr uint8_t MF_BLACK_ENDGAME = 2;      // mirror: black routine
constexpr uint8_t MF_WHITE_BISHOP_ONLY = 4;  // white: no rook, queen or knight, at most one bishop
constexpr uint8_t MF_BLACK_BISHOP_ONLY = 8;
constexpr uint8_t MF_WHITE_NO_MAJOR = 16;  // white has no rook or queen
constexpr uint8_t MF_BLACK_NO_MAJOR = 32;
constexpr uint8_t MF_WHITE_NO_MINOR = 64;  // white has no knight or bishop
constexpr uint8_t MF_BLACK_NO_MINOR = 128;

// One fixed correction: a signed delta (low 16 bits used) added to the score
// of the entry at `index` after the table is built.
struct MaterialCorrection {
  int32_t index;
  int32_t delta;
};
static_assert(sizeof(MaterialCorrection) == 8);

// Index of a material balance written as piece letters, white then black:
// Q, R, L (light-squared bishop), D (dark-squared bishop), N, P; K weighs
// nothing. Lets the correction list be written as readable rows.
constexpr int32_t material_index_from_letters(const char* white, const char* black) {
  int32_t index = 0;
  const char* sides[2] = {white, black};
  for (int colour = 0; colour < 2; ++colour)
    for (const char* p = sides[colour]; *p; ++p) {
      int code = 0;
      switch (*p) {
        case 'Q': code = WHITE_QUEEN; break;
        case 'R': code = WHITE_ROOK; break;
        case 'L': code = WHITE_LIGHT_BISHOP; break;
        case 'D': code = WHITE_DARK_BISHOP; break;
        case 'N': code = WHITE_KNIGHT; break;
        case 'P': code = WHITE_PAWN; break;
        default: break;
      }
      if (code) index += int32_t(material_weight[code + colour]);
    }
  return index;
}

extern const MaterialCorrection material_corrections[];
extern const size_t material_correction_count;

// The mapped table ("VORN_MATERIAL_<owner_id>").
extern MaterialEntry* material_table;

// Main process: creates the region and marks every entry uncomputed. Child:
// opens the main process's region. Exits(1) with a message when it cannot be had.
void init_material_region();

// Main process only: computes every entry and applies the corrections.
void fill_material_table();

// Computes the entry for one combination of counts (no corrections). Used by
// fill_material_table; exposed so its rules can be checked on their own.
// counts[c] for each piece code c in 2..13.
MaterialEntry compute_material_entry(const int counts[16]);

// Index of a combination of counts (codes 2..13), without the flag.
uint32_t material_index_of(const int counts[16]);

// The index of the pieces on a board, with UNUSUAL_MATERIAL set when a count
// is out of range (the set-up rule).
uint32_t board_material_index(const Board& b);

// True when every count on the board is within the table's range.
bool material_in_range(const Board& b);

inline const MaterialEntry& material_entry(uint32_t index) { return material_table[index]; }
