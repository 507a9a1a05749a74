#include "platform/cpu.h"

#include <windows.h>

#include "platform/windows/internal.h"

namespace {

using GetLogicalProcessorInformationFn = BOOL(WINAPI*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);

uintptr_t full_mask = 0;

// The k-th (0-based) processor of the full set as a one-bit mask, or 0.
uintptr_t nth_processor(int k) {
  int seen = 0;
  for (int bit = 0; bit < int(8 * sizeof(uintptr_t)); bit++) {
    const uintptr_t one = uintptr_t(1) << bit;
    if ((full_affinity_mask() & one) && seen++ == k) return one;
  }
  return 0;
}

}  // namespace

uintptr_t full_affinity_mask() {
  if (full_mask == 0) {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) process = 1;
    full_mask = uintptr_t(process);
  }
  return full_mask;
}

bool hyper_threaded(uint32_t cpuid_edx) {
  if (!(cpuid_edx & CPUID_EDX_HTT)) return false;
  // Looked up at run time: older systems do not have it.
  auto query = reinterpret_cast<GetLogicalProcessorInformationFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLogicalProcessorInformation")));
  if (!query) return false;
  // Room for every record of a large machine; a machine with still more
  // records is taken as not hyper-threaded.
  static SYSTEM_LOGICAL_PROCESSOR_INFORMATION records[1024];
  DWORD bytes = sizeof records;
  if (!query(records, &bytes)) return false;
  for (DWORD i = 0; i < bytes / sizeof records[0]; i++)
    if (records[i].Relationship == RelationProcessorCore) return records[i].ProcessorCore.Flags == 1;
  return false;
}

int allowed_processor_count() {
  int n = __builtin_popcountll(uint64_t(full_affinity_mask()));
  return n > 0 ? n : 1;
}

void pin_to_processor(int k) {
  if (uintptr_t one = nth_processor(k)) SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(one));
}

void unpin_processor() { SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(full_affinity_mask())); }

void lower_priority() { SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS); }
