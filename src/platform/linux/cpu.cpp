/*
 * Counts, pins and unpins against one affinity set, saved on first use so that a later pin cannot
 * shrink it. Each of those calls saves it first if needed. Hyper-threading is judged separately,
 * from the CPUID bit and then cpu0's sibling list.
 */
#include "platform/cpu.h"

#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>

#include "platform/linux/linux.h"

bool cpu_list_has_several(const char* list) {
  // A range or a second entry means more than one cpu.
  for (const char* p = list; *p && *p != '\n'; p++)
    if (*p == ',' || *p == '-') return true;
  return false;
}

bool hyper_threaded(uint32_t cpuid_edx) {
  if (!(cpuid_edx & CPUID_EDX_HTT)) return false;
  FILE* f = fopen("/sys/devices/system/cpu/cpu0/topology/thread_siblings_list", "r");
  if (!f) return false;
  char line[256] = {0};
  bool several = fgets(line, sizeof line, f) && cpu_list_has_several(line);
  fclose(f);
  return several;
}

namespace {
cpu_set_t full_set;
bool have_full_set = false;

void remember_full_set() {
  if (have_full_set) return;
  CPU_ZERO(&full_set);
  // If the mask cannot be read, cpu 0 alone stands in.
  if (sched_getaffinity(0, sizeof full_set, &full_set) != 0) CPU_SET(0, &full_set);
  have_full_set = true;
}
}  // namespace

int allowed_processor_count() {
  remember_full_set();
  int n = CPU_COUNT(&full_set);
  return n > 0 ? n : 1;
}

void pin_to_processor(int k) {
  remember_full_set();
  int seen = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (!CPU_ISSET(cpu, &full_set)) continue;
    // k counts allowed cpus, not cpu numbers: with 2, 5 and 7 allowed, k = 1 pins to 5, and k = 3
    // changes nothing.
    if (seen++ == k) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      return;
    }
  }
}

void unpin_processor() {
  remember_full_set();
  sched_setaffinity(0, sizeof full_set, &full_set);
}

void lower_priority() { setpriority(PRIO_PROCESS, 0, 19); }
