// The coordination area shared by the main process and its children:
// a small header and one slot per process with its split points.
// Fixed layout, little-endian; it lives in the named region "VORN_SHARED_<owner_id>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/roles.h"
#include "base/types.h"
#include "platform/jump.h"

constexpr int MAX_PROCESSES = 16;
constexpr int SPLIT_POINTS = 128;
constexpr int SPLIT_MOVES = 256;
constexpr int SNAPSHOT_KEYS = 128;
constexpr int SNAPSHOT_KILLER_PLIES = 16;

// Slot message flags.
constexpr uint32_t FLAG_ABORT = 2;   // abandon the split-point move being searched
constexpr uint32_t FLAG_CUTOFF = 4;  // a cutoff waits at one of your split points
constexpr uint32_t FLAG_TERMINATE = 8;
constexpr uint32_t FLAG_NEW_WORK = 16;  // a split point with work was published

// SplitMove status bits.
constexpr uint8_t SPLIT_TAKEN = 2;
constexpr uint8_t SPLIT_DONE = 4;

struct SplitMove {
  int32_t score;         // valid when done
  Move move;             // 0 after the last entry
  uint8_t search_depth;  // depth of the first, null-window search
  uint8_t full_depth;    // depth of the re-search
  uint8_t stage;         // picker stage the move came from
  uint8_t extension;
  uint8_t taker;   // process index that took the move
  uint8_t status;  // SPLIT_TAKEN | SPLIT_DONE
};

// The position at a split point, enough for another process to search from it.
struct SplitSnapshot {
  PlyState state;  // the owner's current record
  Board board;
  uint64_t keys[SNAPSHOT_KEYS];            // the last n + 1 keys of key_history
  Move killers[SNAPSHOT_KILLER_PLIES][2];  // killers of the 16 records after the node's
  int32_t key_count;                       // n, at most 127
  int32_t hash_date;
  CastlingSetup castling;  // the game's castling squares
};

struct SplitPoint {
  int32_t lock;     // spin lock, 0 free, 1 held
  int32_t active;   // 1 while the move list is published
  int32_t pv_node;  // 1 for a full-window node
  int32_t move_count;
  int32_t current;  // entry the owner works on in its first pass
  SplitMove moves[SPLIT_MOVES];
  int32_t depth;
  int32_t alpha;
  int32_t beta;
  int32_t singular_level;
  int32_t joined;  // bit i: process i has joined
  int32_t reserved;
  int32_t best_move;         // the move that last raised alpha, 0 when none
  JumpContext cutoff_point;  // the owner's context inside the node
  SplitSnapshot snapshot;
};

struct ProcessSlot {
  uint32_t state;            // 1 while working on a search
  uint32_t flags;            // FLAG_* messages
  uint64_t split_mask_low;   // bit j: split point j (0..63) active
  uint64_t split_mask_high;  // bit j - 64: split point j (64..127) active
#if UINTPTR_MAX > 0xFFFFFFFFu
  uint64_t reserved;  // aligns the split points to 16 bytes
#endif
  SplitPoint split_points[SPLIT_POINTS];
};

struct SharedArea {
  uint64_t total_nodes;   // nodes of all processes in the current search
  int32_t hash_size;      // see encode_hash_size
  int32_t process_count;  // thread_count
  ProcessSlot slots[MAX_PROCESSES];
};

// Field order and offsets that do not depend on the platform's context size.
static_assert(std::is_trivially_copyable_v<SplitMove> && sizeof(SplitMove) == 12);
static_assert(offsetof(SplitMove, move) == 4 && offsetof(SplitMove, status) == 11);
static_assert(offsetof(SplitPoint, moves) == 20);
static_assert(offsetof(SplitPoint, depth) == 20 + SPLIT_MOVES * sizeof(SplitMove));
static_assert(offsetof(SplitPoint, depth) == 3092 && offsetof(SplitPoint, best_move) == 3116);
static_assert(offsetof(SplitPoint, cutoff_point) == 3120);
// The parts that follow the saved context are sized by our own types.
static_assert(offsetof(SplitPoint, snapshot) == 3120 + sizeof(JumpContext));
static_assert(offsetof(SplitSnapshot, board) == sizeof(PlyState));
static_assert(offsetof(SplitSnapshot, keys) == sizeof(PlyState) + sizeof(Board));
static_assert(offsetof(SplitSnapshot, killers) == offsetof(SplitSnapshot, keys) + 1024);
static_assert(offsetof(SplitSnapshot, key_count) == offsetof(SplitSnapshot, killers) + 64);
static_assert(offsetof(SplitSnapshot, castling) == offsetof(SplitSnapshot, key_count) + 8);
static_assert(sizeof(SplitSnapshot) == sizeof(PlyState) + sizeof(Board) + 1024 + 64 + 16);
static_assert(sizeof(SplitPoint) == 3120 + sizeof(JumpContext) + sizeof(SplitSnapshot));
static_assert(offsetof(ProcessSlot, split_mask_high) == 16);
static_assert(offsetof(ProcessSlot, split_points) == (sizeof(void*) == 8 ? 32 : 24));
static_assert(sizeof(ProcessSlot) == offsetof(ProcessSlot, split_points) + SPLIT_POINTS * sizeof(SplitPoint));
static_assert(offsetof(SharedArea, slots) == 16);
static_assert(sizeof(SharedArea) == 16 + MAX_PROCESSES * sizeof(ProcessSlot));
static_assert(std::is_trivially_copyable_v<SplitPoint> && std::is_trivially_copyable_v<SharedArea>);
#if UINTPTR_MAX > 0xFFFFFFFFu
// x86-64: a 40-byte saved context and a 1,568-byte PlyState.
static_assert(sizeof(SplitSnapshot) == 2864 && sizeof(SplitPoint) == 6024);
static_assert(sizeof(ProcessSlot) == 771104 && sizeof(SharedArea) == 12337680);
#endif

extern SharedArea* shared_area;

// hash_size is a signed 32-bit field, too small for 2^31 and 2^32 entries
// (32 and 64 GB): those travel as the negated size in megabytes.
int32_t encode_hash_size(int64_t entries);
int64_t decode_hash_size(int32_t field);

// Ends the program when the shared region VORN_<kind>_<owner> cannot be had:
// one "info string" line from the main process, a line on standard error,
// exit status 1.
[[noreturn]] void shared_region_failed(const char* kind);

// Own slot, and the main process's slot.
inline ProcessSlot& own_slot() { return shared_area->slots[process_index]; }
inline ProcessSlot& main_slot() { return shared_area->slots[0]; }
