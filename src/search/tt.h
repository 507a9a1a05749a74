// Transposition tables: the main table (a lower bound with its move and an
// upper bound, each with its own depth) and the PV hash table (exact scores
// of PV nodes). Both live in named shared memory so that every search process
// reads and writes the same entries, without locks: keys, bounds and moves
// are hints that the search re-checks before it trusts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/types.h"
#include "board/board.h"
#include "board/incremental.h"

struct HashEntry {
  uint32_t key;        // low 32 bits of hash_key
  uint16_t date;       // hash_date at the last store or hit
  Move move;           // best or refuting move, 0 if none
  int16_t low;         // lower bound
  int16_t high;        // upper bound
  uint16_t reserved;   // written 0 on creation, never read
  uint8_t low_depth;   // 0 = no lower bound
  uint8_t high_depth;  // 0 = no upper bound
};

struct PvHashEntry {
  uint32_t key;
  uint16_t date;
  Move move;
  int16_t value;           // exact score
  int16_t excluded_value;  // margin - 1 of the last successful singular test
  uint8_t depth;
  uint8_t excluded_depth;  // 0 = no singular test recorded
  uint16_t reserved;
  int32_t nodes;  // search effort below this node, in units of 1024 nodes
  int32_t fifty;  // fifty_count when the score was stored
};

static_assert(sizeof(HashEntry) == PREFETCH_HASH_ENTRY_BYTES && std::is_trivially_copyable_v<HashEntry>);
static_assert(offsetof(HashEntry, low_depth) == 14);
static_assert(sizeof(PvHashEntry) == 24 && std::is_trivially_copyable_v<PvHashEntry>);
static_assert(offsetof(PvHashEntry, nodes) == 16 && offsetof(PvHashEntry, fifty) == 20);

// A bound that holds at any depth (stalemate).
constexpr int DEPTH_ANY = 127;

constexpr uint64_t PV_HASH_ENTRIES = uint64_t(1) << 20;
constexpr uint64_t PV_HASH_MASK = 0xFFFFC;
constexpr size_t PV_HASH_BYTES = PV_HASH_ENTRIES * sizeof(PvHashEntry);  // 25,165,824
constexpr int HASH_DATE_WRAP = 32768;

extern HashEntry* hash_table;
extern PvHashEntry* pv_hash_table;
extern uint64_t hash_mask;           // entries in use - 4 (buckets of 4)
extern uint64_t hash_table_entries;  // entries of the current mapping in use
extern uint16_t hash_date;
extern int hash_allocated;          // 0 until the first allocation of this process
extern int large_pages_in_use;      // 1 when the current main table got huge pages
extern PvHashEntry* last_pv_entry;  // entry matched by the last pv_hash_find

// Creates (main process) or opens (child process) "VORN_HASH_%d" and
// "VORN_PV_HASH_%d" with the size from search_options.hash_entries. The main process tries
// huge pages when search_options.large_pages is on and prints "Large page hash" only
// when they were granted. When a new size cannot be mapped, the main process
// keeps the previous size (search_options.hash_entries is set back) and says so in one
// "info string" line.
void allocate_hash();

// After a change of Threads (main process): children open the main table by
// name, so a private one becomes named, contents kept; one process alone
// takes a private table when that brings huge pages and the named one has
// none.
void fit_hash_to_processes();

// A private main table gets its pages from the system ahead of the search:
// one step faults in the next 2 MB (main process; false when nothing is left),
// so an idle engine can do it between lines of input.
bool prefault_hash_step();

// Zeroes both tables and sets hash_date to 1 (main process); a child only
// sets hash_date to 0.
void clear_hash_tables();

// Tells the clearing that the tables may hold data; until something does,
// clearing skips tables that are still as the system handed them out (all
// zero). The stores, hash_probe_bounds and the date wrap call it themselves.
// The date refresh of a lookup bypasses them, but it only changes an entry
// that a store wrote, or an all-zero one whose key happens to match; a call
// at the start of each search covers that rare case too.
void mark_hash_tables_used();

// A new set-up of a position: hash_date += 1; past 32768 it becomes 2 and
// every entry of both tables is dated 1.
void new_hash_generation();

// First entry of the bucket of a key; make_move prefetches it.
inline HashEntry* hash_bucket(uint64_t key) { return hash_table + ((key >> 32) & hash_mask); }
inline PvHashEntry* pv_hash_bucket(uint64_t key) { return pv_hash_table + ((key >> 32) & PV_HASH_MASK); }

// The deepest move either table holds for the current position (the main
// table's first on equal depth), 0 when none. Not checked for legality.
Move deepest_hash_move();

// The entry of the current position in the main table, or nullptr. Does not
// touch the date.
inline HashEntry* hash_find() {
  uint64_t key = cur_state->hash_key;
  HashEntry* e = hash_bucket(key);
  uint32_t k = uint32_t(key);
  for (int i = 0; i < 4; i++)
    if (e[i].key == k) return e + i;
  return nullptr;
}

// The entry of the current position in the PV table, or nullptr; also left
// in last_pv_entry. Does not touch the date.
inline PvHashEntry* pv_hash_find() {
  uint64_t key = cur_state->hash_key;
  PvHashEntry* e = pv_hash_bucket(key);
  uint32_t k = uint32_t(key);
  last_pv_entry = nullptr;
  for (int i = 0; i < 4; i++)
    if (e[i].key == k) return last_pv_entry = e + i;
  return nullptr;
}

void hash_store_upper(int value, int depth);
void hash_store_lower(Move move, int value, int depth);
void pv_hash_store(Move move, int value, int depth, int excluded_value, int excluded_depth, int nodes);

// Whether the main table already decides a null-window node at (beta - 1,
// beta): the upper bound wins when both qualify. Refreshes the entry's date.
struct BoundsProbe {
  bool found;
  int value;
  Move move;
};
BoundsProbe hash_probe_bounds(int beta, int depth);

// Copies a found PV entry into the main table as both bounds, so that the
// exact score serves null-window nodes too.
void copy_pv_entry_to_hash(const PvHashEntry* e);

// Per mille of the main table that the current search has written or hit,
// from a sample of its entries ("hashfull").
int hash_full_permille();
