// Pawn structure, king shelter and the per-process pawn cache.
//
// Everything that depends only on the pawns, the two king squares and the
// castling rights lives in one PawnEntry, keyed by pawn_king_key. The
// evaluation looks up pawn_entry(cur_state->pawn_king_key); when the stored
// key differs it calls evaluate_pawns<Hw>(entry), which refills the slot.
//
// The template body is in eval/pawns_impl.h so that the popcount build of the
// evaluation can inline it; pawns.cpp instantiates both builds for callers
// that only include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/types.h"
#include "board/incremental.h"

// Aligned to 8 so the record is 32 bytes in the 32-bit build too (two per cache line).
struct alignas(8) PawnEntry {
  uint64_t key;             // pawn_king_key the entry was computed for
  int32_t shelter[2];       // pawn cover / storm penalty around each king (larger is worse)
  uint8_t light_pawns[2];   // square-weight sum of each side's pawns on light squares
  uint8_t dark_pawns[2];    // the same on dark squares
  uint8_t passer_files[2];  // bit f: file f holds a passed pawn of that side
  uint8_t damping[2];       // damping of that side's advantage by pawn files, 0..35
  PackedScore score;        // pawn-structure score, white's view
};
static_assert(std::is_trivially_copyable_v<PawnEntry>);
static_assert(sizeof(PawnEntry) == 32 && sizeof(PawnEntry) == PREFETCH_PAWN_ENTRY_BYTES);
static_assert(offsetof(PawnEntry, shelter) == 8 && offsetof(PawnEntry, light_pawns) == 16);
static_assert(offsetof(PawnEntry, damping) == 22 && offsetof(PawnEntry, score) == 24);

constexpr int PAWN_CACHE_BITS = 20;
constexpr size_t PAWN_CACHE_ENTRIES = size_t(1) << PAWN_CACHE_BITS;

// Private to each process, zero at start, never cleared.
extern PawnEntry pawn_cache[PAWN_CACHE_ENTRIES];

inline PawnEntry* pawn_entry(uint64_t pawn_key) { return &pawn_cache[pawn_key & (PAWN_CACHE_ENTRIES - 1)]; }

// Faults in the next 2 MB of the cache ahead of the search (contents kept);
// false when nothing is left.
bool prefault_pawn_cache_step();

// Refills *entry from the global board and cur_state (castling rights,
// pawn_king_key). Both builds give identical entries.
template <bool Hw> void evaluate_pawns(PawnEntry* entry);

// ---- evaluation masks (built by init_eval_masks, read-only afterwards) ----
extern Bitboard adjacent_files[8];    // files f-1 and f+1 that exist
extern Bitboard ranks_above[8];       // ranks with a higher index than r
extern Bitboard ranks_below[8];       // ranks with a lower index than r
extern Bitboard files_left[8];        // files with a lower index than f
extern Bitboard files_right[8];       // files with a higher index than f
extern Bitboard shelter_files[8][3];  // by king file: outer, middle, inner file

// Called once from init_eval().
void init_eval_masks();
