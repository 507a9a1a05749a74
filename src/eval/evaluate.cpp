// The evaluation driver. One template body (eval/evaluate_impl.h), two
// builds: evaluate_hw() compiles it for the popcnt instruction and flattens
// everything into one function so every count uses it; evaluate_portable()
// uses the bit-parallel count.
#include "eval/evaluate.h"

#include <cstring>

#include "eval/evaluate_impl.h"
#include "eval/pst.h"
#include "platform/cpu.h"

__attribute__((target("popcnt"), flatten)) void evaluate_hw() { eval_detail::evaluate_impl<true>(); }

__attribute__((flatten)) void evaluate_portable() { eval_detail::evaluate_impl<false>(); }

void evaluate() {
  if (has_popcount)
    evaluate_hw();
  else
    evaluate_portable();
}

void init_eval() {
  init_pst();
  init_eval_masks();
  fill_material_table();  // children map the main process's table
  build_kpk_table();
  prefetch_targets.pawn_cache = reinterpret_cast<const char*>(pawn_cache);
  prefetch_targets.pawn_mask = PAWN_CACHE_ENTRIES - 1;
}
