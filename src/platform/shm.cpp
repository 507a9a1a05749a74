#include "platform/shm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void shm_name(char* buf, size_t size, const char* kind, int owner) { snprintf(buf, size, "VORN_%s_%d", kind, owner); }

void private_zero(void* addr, size_t size) {
  // Written over, not handed back: the pages stay with the table, where the
  // next search would otherwise fault each one in and have it zeroed again.
  if (addr) memset(addr, 0, size);
}

size_t private_prefault_next(void* addr, size_t size, size_t done) {
  if (!addr || done >= size) return size;
  constexpr size_t STEP = size_t(2) << 20;  // one huge page
  const size_t step = std::min(size - done, STEP);
  private_prefault(static_cast<char*>(addr) + done, step);
  return done + step;
}
