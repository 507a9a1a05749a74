// Processor facts and processor affinity.
#pragma once

#include <cstdint>

extern int has_popcount;     // processor has the popcount instruction
extern int processor_count;  // processors this process may run on

struct CpuidLeaf1 {
  uint32_t ecx, edx;
};
CpuidLeaf1 cpuid_leaf1();
constexpr uint32_t CPUID_ECX_POPCNT = 1u << 23;
constexpr uint32_t CPUID_EDX_HTT = 1u << 28;

// Hyper-threaded: CPUID.1:EDX bit 28 is set and the system reports sibling
// threads on a core (Linux: processor 0's in sysfs; Windows: a core record
// of GetLogicalProcessorInformation). False when the system cannot tell.
bool hyper_threaded(uint32_t cpuid_edx);

// Number of processors this process may run on (its affinity mask). The mask
// seen by the first call is remembered as the process's full set.
int allowed_processor_count();

// Restricts the process to the k-th processor (0-based) of its full set.
void pin_to_processor(int k);
// Lets the process run on its full set again.
void unpin_processor();

// Default number of search processes for a machine.
int default_threads(int processors, bool hyper);
// The processor (index into the full set) for a process index.
int affinity_processor(int index, int processors);

// Lowest scheduling priority for this process (Windows: the idle class).
void lower_priority();
