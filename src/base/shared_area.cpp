/*
 * Packs hash sizes into a signed 32-bit field and back, and ends the program when a shared region
 * fails.
 */
#include "base/shared_area.h"

#include <cstdio>
#include <cstdlib>

#include "platform/shm.h"

SharedArea* shared_area = nullptr;

int32_t encode_hash_size(int64_t entries) {
  if (entries <= INT32_MAX) return int32_t(entries);
  return int32_t(-(entries >> 16));  // 65,536 entries per megabyte
}

int64_t decode_hash_size(int32_t field) {
  if (field >= 0) return field;
  // Widened before negating, so INT32_MIN cannot overflow; -32,768 gives 2,147,483,648 entries.
  return int64_t(-int64_t(field)) << 16;
}

void shared_region_failed(const char* kind) {
  char name[64];
  shm_name(name, sizeof name, kind, owner_id);
  if (is_main) {
    printf("info string cannot set up shared region %s\n", name);
    fflush(stdout);
  }
  fprintf(stderr, "vorn: cannot set up shared region %s\n", name);
  exit(1);
}
