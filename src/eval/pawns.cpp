// Pawn cache storage, the evaluation masks and both builds of evaluate_pawns.
#include "eval/pawns.h"

#include "board/tables.h"
#include "eval/pawns_impl.h"
#include "platform/shm.h"

alignas(64) PawnEntry pawn_cache[PAWN_CACHE_ENTRIES];

Bitboard adjacent_files[8];
Bitboard ranks_above[8];
Bitboard ranks_below[8];
Bitboard files_left[8];
Bitboard files_right[8];
Bitboard shelter_files[8][3];

bool prefault_pawn_cache_step() {
  // The cache starts as untouched memory: each first write to 2 MB of it
  // waits for the system to zero a page.
  static size_t done = 0;
  if (done >= sizeof pawn_cache) return false;
  done = private_prefault_next(pawn_cache, sizeof pawn_cache, done);
  return done < sizeof pawn_cache;
}

void init_eval_masks() {
  advise_huge_pages(pawn_cache, sizeof pawn_cache);
  for (int i = 0; i < 8; ++i) {
    adjacent_files[i] = (i > 0 ? file_mask[i - 1] : 0) | (i < 7 ? file_mask[i + 1] : 0);
    ranks_above[i] = ranks_below[i] = files_left[i] = files_right[i] = 0;
    for (int j = 0; j < 8; ++j) {
      if (j > i) ranks_above[i] |= rank_mask[j], files_right[i] |= file_mask[j];
      if (j < i) ranks_below[i] |= rank_mask[j], files_left[i] |= file_mask[j];
    }
  }
  // Outer, middle, inner: the outer file is the one nearest the board edge.
  for (int f = 0; f < 8; ++f) {
    int middle = f == 0 ? 1 : f == 7 ? 6 : f;
    int outer = f < 4 ? middle - 1 : middle + 1;
    int inner = f < 4 ? middle + 1 : middle - 1;
    shelter_files[f][0] = file_mask[outer];
    shelter_files[f][1] = file_mask[middle];
    shelter_files[f][2] = file_mask[inner];
  }
}

template void evaluate_pawns<false>(PawnEntry*);
template void evaluate_pawns<true>(PawnEntry*);
