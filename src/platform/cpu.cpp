/*
 * Reads processor features and turns a processor count into default thread and affinity choices.
 */
#include "platform/cpu.h"

#include <cpuid.h>

int has_popcount = 0;
int processor_count = 1;

CpuidLeaf1 cpuid_leaf1() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return {0, 0};
  return {c, d};
}

int default_threads(int processors, bool hyper) {
  int n = processors < 16 ? processors : 16;
  if (hyper) {
    int half = processors / 2;
    n = n < half ? n : half;
    if (n < 1) n = 1;
  }
  return n;
}

int affinity_processor(int index, int processors) {
  // With 8 processors, indices 0 to 3 give 0, 2, 4, 6; index 4 gives 8, wrapped to 1.
  int k = (processors & 1) ? index : 2 * index;
  if (k >= processors) k = (k + 1) % processors;
  return k < processors - 1 ? k : processors - 1;
}
