// Linux-only pieces of the platform layer, for its own files and tests.
#pragma once

#include <cstdint>

// True when a sysfs cpu list such as "0", "0-1" or "0,8" names more than one cpu.
bool cpu_list_has_several(const char* list);

// The names of shared regions this process created; removed at its end.
void register_region_name(const char* name);
void unregister_region_name(const char* name);
void remove_registered_regions();
// Bytes of the registered regions that no page backs yet: shared memory is
// given pages only when written, so this much may still be needed.
uint64_t registered_regions_unbacked_bytes();

// The owner pid at the end of a region name "VORN_<kind>_<pid>", or 0.
int region_owner(const char* name);
