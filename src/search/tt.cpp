#include "search/tt.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/incremental.h"
#include "platform/shm.h"
#include "search/control.h"

HashEntry* hash_table = nullptr;
PvHashEntry* pv_hash_table = nullptr;
uint64_t hash_mask = 0;
uint64_t hash_table_entries = 0;
uint16_t hash_date = 0;
int hash_allocated = 0;
int large_pages_in_use = 0;
PvHashEntry* last_pv_entry = nullptr;

static size_t hash_view_bytes = 0;  // size of the current main-table view

// Whether anything may have written a table since it was created or last
// cleared. A fresh mapping is zero already, and zeroing 128 MB of untouched
// pages would fault every one of them in for nothing.
static bool main_table_dirty = false;
static bool pv_table_dirty = false;

// Huge pages come in 2 MB on x86-64; a huge-page table is at least that big.
constexpr size_t LARGE_PAGE_MINIMUM = size_t(2) << 20;

// The main process searching alone takes a private main table when only
// private memory gets huge pages (shared memory often cannot have them:
// Linux gives them to shared memory only when shmem_enabled or the tmpfs
// mount says so). The table is probed at random, and with 4 KB pages the
// TLB misses cost a fifth of the search's time. Nobody opens the name then;
// when children come, the named table is made again with the contents.
static bool hash_is_private = false;

// How much of a private table has been faulted in ahead of the searches.
// The system hands over its pages only at the first write to each; on huge
// pages that is 2 MB of zeroing at a time, which a fresh process's first
// search would pay (half a second for 128 MB on a busy machine).
static size_t prefaulted_bytes = 0;

static bool may_go_private() { return thread_count == 1 && search_options.large_pages != 0; }

static void release_main_table() {
  if (!hash_table) return;
  if (hash_is_private)
    private_release(hash_table, hash_view_bytes);
  else
    shm_unmap(hash_table, hash_view_bytes);
  hash_table = nullptr;
  hash_view_bytes = 0;
  hash_is_private = false;
}

static void install_main_table(void* p, size_t view, bool huge, bool is_private) {
  hash_table = static_cast<HashEntry*>(p);
  hash_view_bytes = view;
  hash_is_private = is_private;
  prefaulted_bytes = 0;
  large_pages_in_use = huge;
  prefetch_targets.hash_table = reinterpret_cast<const char*>(hash_table);
  if (huge) search_hooks.message("Large page hash\n");
}

// A private table of `view` bytes on huge pages, or nullptr when huge pages
// cannot be had.
static void* private_huge_table(size_t view) {
  bool huge = false;
  void* p = private_create(view, true, &huge);
  if (p && !huge) {
    private_release(p, view);
    p = nullptr;
  }
  return p;
}

// Maps the main table at the current search_options.hash_entries (main process). Returns
// false, with the previous table untouched, when it cannot be had. With
// keep_contents the previous table is copied into the new one and must have
// the same size.
static bool create_main_table(bool keep_contents) {
  char name[64];
  shm_name(name, sizeof name, "HASH", owner_id);
  uint64_t bytes = uint64_t(search_options.hash_entries) * sizeof(HashEntry);
  bool try_large = search_options.large_pages != 0;
  uint64_t view = try_large && bytes < LARGE_PAGE_MINIMUM ? LARGE_PAGE_MINIMUM : bytes;
  const uint64_t freed = hash_table && !hash_is_private && !keep_contents ? hash_view_bytes : 0;
  if (view > uint64_t(SIZE_MAX) || !shm_has_room(view, freed)) return false;

  // Without contents to keep, the previous table goes first, to make room.
  if (!keep_contents) release_main_table();
  bool granted = false;
  bool is_private = false;
  void* p = nullptr;
  if (try_large) p = shm_create(name, size_t(view), true, &granted);
  if (p && !granted && may_go_private()) {
    if (void* q = private_huge_table(size_t(view))) {
      shm_unmap(p, size_t(view));
      shm_remove(name);
      p = q;
      granted = is_private = true;
    }
  }
  if (!p) {
    granted = false;
    view = bytes;
    p = shm_create(name, size_t(view), false, nullptr);
  }
  if (!p) return false;
  if (keep_contents && hash_table) {
    if (main_table_dirty) memcpy(p, hash_table, size_t(bytes));
    release_main_table();
  } else {
    main_table_dirty = false;  // a new mapping is zero-filled
  }
  install_main_table(p, size_t(view), granted, is_private);
  return true;
}

void fit_hash_to_processes() {
  if (!is_main || !hash_table) return;
  if (hash_is_private && thread_count > 1) {
    // Children open the table by name.
    if (create_main_table(true)) return;
    release_main_table();
    allocate_hash();  // the largest named table that can be had, said in an info line
    return;
  }
  if (hash_is_private || large_pages_in_use || !may_go_private()) return;
  void* q = private_huge_table(hash_view_bytes);
  if (!q) return;
  if (main_table_dirty) memcpy(q, hash_table, size_t(hash_table_entries * sizeof(HashEntry)));
  const size_t view = hash_view_bytes;
  release_main_table();
  char name[64];
  shm_name(name, sizeof name, "HASH", owner_id);
  shm_remove(name);
  install_main_table(q, view, true, true);
}

void allocate_hash() {
  char name[64];
  if (is_main) {
    if (!hash_allocated) {
      // The PV table first, so that the room left for the main table counts it.
      shm_name(name, sizeof name, "PV_HASH", owner_id);
      pv_hash_table = static_cast<PvHashEntry*>(shm_create(name, PV_HASH_BYTES));
      if (!pv_hash_table) shared_region_failed("PV_HASH");
      pv_table_dirty = false;  // zero-filled by the system
    }
    uint64_t previous = hash_allocated ? hash_table_entries : 0;
    if (!create_main_table(false)) {
      const uint64_t wanted = search_options.hash_entries;
      // Keep the previous table when it is still mapped; otherwise take the
      // largest size that can be had, the previous one first.
      if (previous) search_options.hash_entries = previous;
      while (!hash_table && !create_main_table(false) && search_options.hash_entries > 16)
        search_options.hash_entries /= 2;
      if (!hash_table) shared_region_failed("HASH");
      char text[160];
      snprintf(text, sizeof text, "info string Hash of %" PRIu64 " MB cannot be allocated, using %" PRIu64 " MB\n",
               uint64_t(wanted) >> 16, uint64_t(search_options.hash_entries) >> 16);
      search_hooks.message(text);
      // Children read the size from the header: give them the one in use.
      if (shared_area) shared_area->hash_size = encode_hash_size(search_options.hash_entries);
    }
  } else {
    shm_name(name, sizeof name, "HASH", owner_id);
    if (hash_allocated) shm_unmap(hash_table, hash_view_bytes);
    hash_view_bytes = size_t(uint64_t(search_options.hash_entries) * sizeof(HashEntry));
    hash_table = static_cast<HashEntry*>(shm_open_existing(name, hash_view_bytes));
    if (!hash_table) shared_region_failed("HASH");
    if (!hash_allocated) {
      shm_name(name, sizeof name, "PV_HASH", owner_id);
      pv_hash_table = static_cast<PvHashEntry*>(shm_open_existing(name, PV_HASH_BYTES));
      if (!pv_hash_table) shared_region_failed("PV_HASH");
    }
  }
  hash_table_entries = search_options.hash_entries;
  hash_mask = search_options.hash_entries - 4;
  hash_allocated = 1;
  prefetch_targets.hash_table = reinterpret_cast<const char*>(hash_table);
  prefetch_targets.hash_mask = hash_mask;
}

void clear_hash_tables() {
  hash_date = 0;
  if (!is_main) return;  // children share the tables and leave them alone
  hash_date = 1;
  if (hash_table && main_table_dirty) {
    const size_t bytes = size_t(hash_table_entries * sizeof(HashEntry));
    if (hash_is_private)
      private_zero(hash_table, bytes);
    else
      shm_zero(hash_table, bytes);
  }
  if (pv_hash_table && pv_table_dirty) shm_zero(pv_hash_table, PV_HASH_BYTES);
  main_table_dirty = pv_table_dirty = false;
}

bool prefault_hash_step() {
  if (!is_main || !hash_is_private || prefaulted_bytes >= hash_view_bytes) return false;
  prefaulted_bytes = private_prefault_next(hash_table, hash_view_bytes, prefaulted_bytes);
  return prefaulted_bytes < hash_view_bytes;
}

void mark_hash_tables_used() { main_table_dirty = pv_table_dirty = true; }

void new_hash_generation() {
  if (++hash_date <= HASH_DATE_WRAP) return;
  hash_date = 2;
  mark_hash_tables_used();
  if (hash_table)
    for (uint64_t i = 0; i < hash_table_entries; i++) hash_table[i].date = 1;
  if (pv_hash_table)
    for (uint64_t i = 0; i < PV_HASH_ENTRIES; i++) pv_hash_table[i].date = 1;
}

// The entry matching key k in a bucket, or, when none matches, the one to
// overwrite: the smallest 8 * date + depth, the first of equals.
static HashEntry* main_slot(uint32_t k, bool& match) {
  HashEntry* e = hash_bucket(cur_state->hash_key);
  HashEntry* victim = nullptr;
  int worst = 0x7FFFFFFF;
  for (int i = 0; i < 4; i++) {
    if (e[i].key == k) {
      match = true;
      return e + i;
    }
    int depth = e[i].low_depth > e[i].high_depth ? e[i].low_depth : e[i].high_depth;
    int rating = 8 * e[i].date + depth;
    if (rating < worst) {
      worst = rating;
      victim = e + i;
    }
  }
  match = false;
  return victim;
}

void hash_store_upper(int value, int depth) {
  main_table_dirty = true;
  uint32_t k = uint32_t(cur_state->hash_key);
  bool match;
  HashEntry* e = main_slot(k, match);
  if (!match) {
    *e = HashEntry{k, hash_date, 0, 0, int16_t(value), 0, 0, uint8_t(depth)};
    return;
  }
  e->date = hash_date;
  if (depth > e->high_depth || (depth == e->high_depth && value < e->high)) {
    if (e->low > value) {
      if (e->low_depth >= depth) return;
      e->low = int16_t(value);
    }
    e->high = int16_t(value);
    e->high_depth = uint8_t(depth);
  }
}

void hash_store_lower(Move move, int value, int depth) {
  main_table_dirty = true;
  uint32_t k = uint32_t(cur_state->hash_key);
  bool match;
  HashEntry* e = main_slot(k, match);
  if (!match) {
    *e = HashEntry{k, hash_date, move, int16_t(value), 0, 0, uint8_t(depth), 0};
    return;
  }
  e->date = hash_date;
  if (depth > e->low_depth || (depth == e->low_depth && value > e->low)) {
    if (move) e->move = move;
    if (e->high < value) {
      if (e->high_depth >= depth) return;
      e->high = int16_t(value);
    }
    e->low = int16_t(value);
    e->low_depth = uint8_t(depth);
  } else if (!e->move) {
    e->move = move;
  }
}

void pv_hash_store(Move move, int value, int depth, int excluded_value, int excluded_depth, int nodes) {
  pv_table_dirty = true;
  uint32_t k = uint32_t(cur_state->hash_key);
  PvHashEntry* e = pv_hash_bucket(cur_state->hash_key);
  PvHashEntry* victim = nullptr;
  int worst = 0x7FFFFFFF;
  for (int i = 0; i < 4; i++) {
    if (e[i].key == k) {
      PvHashEntry* m = e + i;
      m->date = hash_date;
      m->nodes += nodes;
      if (m->depth > depth) return;
      m->value = int16_t(value);
      m->depth = uint8_t(depth);
      m->move = move;
      m->fifty = cur_state->fifty_count;
      if (excluded_depth) {
        m->excluded_value = int16_t(excluded_value);
        m->excluded_depth = uint8_t(excluded_depth);
      }
      return;
    }
    int rating = 8 * e[i].date + e[i].depth;
    if (rating < worst) {
      worst = rating;
      victim = e + i;
    }
  }
  uint16_t reserved = victim->reserved;  // never written
  *victim = PvHashEntry{k,
                        hash_date,
                        move,
                        int16_t(value),
                        int16_t(excluded_value),
                        uint8_t(depth),
                        uint8_t(excluded_depth),
                        reserved,
                        nodes,
                        int32_t(cur_state->fifty_count)};
}

BoundsProbe hash_probe_bounds(int beta, int depth) {
  HashEntry* e = hash_find();
  if (!e) return {false, 0, 0};
  main_table_dirty = true;
  e->date = hash_date;
  if (e->high < beta && e->high_depth >= depth) return {true, e->high, 0};
  if (e->low >= beta && e->low_depth >= depth) return {true, e->low, e->move};
  return {false, 0, 0};
}

void copy_pv_entry_to_hash(const PvHashEntry* e) {
  Move move = e->move;
  int value = e->value, depth = e->depth;
  hash_store_lower(move, value, depth);
  hash_store_upper(value, depth);
}

// The deepest hash move of the current position, main table first.
Move deepest_hash_move() {
  const uint64_t key = cur_state->hash_key;
  const uint32_t check = uint32_t(key);
  Move best = 0;
  int best_depth = -256;
  const HashEntry* e = hash_bucket(key);
  for (int i = 0; i < 4; i++) {
    if (e[i].key != check || e[i].move == 0) continue;
    const int d = e[i].low_depth > e[i].high_depth ? e[i].low_depth : e[i].high_depth;
    if (d > best_depth) best = e[i].move, best_depth = d;
  }
  const PvHashEntry* p = pv_hash_bucket(key);
  for (int i = 0; i < 4; i++)
    if (p[i].key == check && p[i].move != 0 && p[i].depth > best_depth) best = p[i].move, best_depth = p[i].depth;
  return best;
}

int hash_full_permille() {
  if (!hash_table || hash_table_entries == 0) return 0;
  // The first thousand entries stand for the table: those this search wrote or hit.
  const uint64_t sample = hash_table_entries < 1000 ? hash_table_entries : 1000;
  uint64_t used = 0;
  for (uint64_t i = 0; i < sample; i++) used += hash_table[i].date == hash_date && hash_table[i].key != 0;
  return int(used * 1000 / sample);
}
