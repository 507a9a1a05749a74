// The evaluation driver. One template body (eval/evaluate_impl.h), two
// builds: evaluate_hw() compiles it for the popcnt instruction and flattens
// everything into one function so every count uses it; evaluate_portable()
// uses the bit-parallel count.
#include "eval/evaluate.h"

#include <cstring>

#include "eval/evaluate_impl.h"
#include "platform/cpu.h"

int16_t GainTable[16][4096];

void clear_gain_table() { std::memset(GainTable, 0, sizeof(GainTable)); }

__attribute__((target("popcnt"), flatten)) void evaluate_hw() { eval_detail::evaluate_impl<true>(); }

__attribute__((flatten)) void evaluate_portable() { eval_detail::evaluate_impl<false>(); }

void evaluate() {
  if (has_popcount)
    evaluate_hw();
  else
    evaluate_portable();
}
