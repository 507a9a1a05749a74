/*
 * Maps the area the main process and its children share, under a name built from owner_id.
 */
#include "main/shared.h"

#include "platform/shm.h"
#include "search/control.h"

void attach_shared_area() {
  char name[64];
  shm_name(name, sizeof name, "SHARED", owner_id);
  void* p = is_main ? shm_create(name, sizeof(SharedArea)) : shm_open_existing(name, sizeof(SharedArea));
  if (!p) shared_region_failed("SHARED");
  shared_area = static_cast<SharedArea*>(p);
  if (is_main) {
    // Needs thread_count set beforehand; children later read both fields.
    shared_area->hash_size = encode_hash_size(search_options.hash_entries);
    shared_area->process_count = thread_count;
  }
}
