// Precomputed tables built once per process at start-up: square relations,
// rays, magic-bitboard attack sets and the Zobrist keys. Read-only after
// init_board_tables().
#pragma once

#include "base/types.h"

// ---- square relations (one bitboard per square) ----
extern Bitboard king_attacks[64];  // distance 1
extern Bitboard within_two[64];    // distance 1 or 2
extern Bitboard knight_attacks[64];
extern Bitboard knight_two_step[64];  // squares from which a knight reaches a square attacking s
extern Bitboard pawn_attacks[2][64];  // [colour][s]: squares a pawn of that colour on s attacks
extern Bitboard square_ahead[64];     // s + 8 (empty on the last rank)
extern Bitboard square_behind[64];    // s - 8 (empty on the first rank)
extern Bitboard file_ahead[64];       // same file, higher ranks
extern Bitboard file_behind[64];      // same file, lower ranks
extern Bitboard adjacent_up[64];      // neighbouring files, rank >= rank of s
extern Bitboard adjacent_down[64];    // neighbouring files, rank <= rank of s
extern Bitboard rook_rays[64];        // rank and file through s (s excluded)
extern Bitboard bishop_rays[64];      // both diagonals through s (s excluded)
extern Bitboard queen_rays[64];
extern Bitboard center_diagonal[64];  // the diagonal through s that runs towards the centre

// ---- two-square tables ----
extern Bitboard between[64][64];       // squares strictly between aligned s and t
extern Bitboard line_through[64][64];  // the whole line through aligned s and t, without s and t

// ---- constant masks ----
inline constexpr Bitboard file_mask[8] = {
    0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL, 0x0808080808080808ULL,
    0x1010101010101010ULL, 0x2020202020202020ULL, 0x4040404040404040ULL, 0x8080808080808080ULL,
};
inline constexpr Bitboard rank_mask[8] = {
    0xFFULL,         0xFF00ULL,         0xFF0000ULL,         0xFF000000ULL,
    0xFF00000000ULL, 0xFF0000000000ULL, 0xFF000000000000ULL, 0xFF00000000000000ULL,
};

// ---- magic bitboards ----
constexpr int MAGIC_TABLE_ENTRIES = 107648;  // 5,248 bishop + 102,400 rook entries
constexpr int MAGIC_BISHOP_ENTRIES = 5248;
constexpr size_t MAGIC_TABLE_BYTES = size_t(MAGIC_TABLE_ENTRIES) * sizeof(Bitboard);

extern Bitboard bishop_mask[64];
extern Bitboard rook_mask[64];
extern int32_t bishop_shift[64];
extern int32_t rook_shift[64];
extern int32_t bishop_offset[64];
extern int32_t rook_offset[64];
extern const uint64_t bishop_magic[64];
extern const uint64_t rook_magic[64];
extern Bitboard* magic_table;  // the shared region "VORN_MAGIC_<owner_id>"

inline Bitboard bishop_attacks(int s, Bitboard occ) {
  return magic_table[bishop_offset[s] + int(((occ & bishop_mask[s]) * bishop_magic[s]) >> bishop_shift[s])];
}
inline Bitboard rook_attacks(int s, Bitboard occ) {
  return magic_table[rook_offset[s] + int(((occ & rook_mask[s]) * rook_magic[s]) >> rook_shift[s])];
}
inline Bitboard queen_attacks(int s, Bitboard occ) { return bishop_attacks(s, occ) | rook_attacks(s, occ); }

// Slow reference walkers the magic table is filled from.
Bitboard ray_bishop_attacks(int s, Bitboard occ);
Bitboard ray_rook_attacks(int s, Bitboard occ);

// ---- pseudo-random numbers and Zobrist keys ----
extern uint64_t key_seed;  // starts at 1 in every process
uint32_t next_random32();
uint64_t random64();

extern uint64_t side_key;
extern uint64_t ep_keys[8];
extern uint64_t castle_keys[16];
extern uint64_t piece_keys[16][64];  // piece_keys[0][0] starts every hash_key

// Builds the board's static tables, the move generator's capture order and
// the FEN letters. The main process creates and fills the shared magic
// region; a child opens it. Exits with a message when the region cannot be had.
void init_board_tables();

// Start-up steps, exposed so a process can redo one on its own.
bool attach_magic_table();  // main: create and fill; child: open by name. False when it fails.
void init_keys();           // restarts key_seed at 1 and draws every key in order
