// The coordination area as both roles see it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/roles.h"
#include "base/shared_area.h"
#include "main/shared.h"
#include "platform/atomic.h"
#include "platform/shm.h"
#include "uci/uci.h"

namespace {

// One process plays both roles in turn by switching the role globals before each
// attach_shared_area call, so the two views can be compared directly.
TEST(SharedArea, MainCreatesZeroedAreaAndChildSeesTheSameMemory) {
  owner_id = int(getpid());
  is_main = 1;
  is_child = 0;
  // The product is 2^32, one more than an unsigned 32-bit value holds; widening before the shift
  // keeps it from overflowing int.
  search_options.hash_entries = int64_t(65536) << 16;  // 64 GB does not fit the header field as entries
  thread_count = 3;
  attach_shared_area();
  SharedArea* main_view = shared_area;
  ASSERT_NE(main_view, nullptr);

  char name[64];
  shm_name(name, sizeof name, "SHARED", owner_id);
  struct stat st;
  ASSERT_EQ(stat((std::string("/dev/shm/") + name).c_str(), &st), 0);
  EXPECT_EQ(size_t(st.st_size), sizeof(SharedArea));

  EXPECT_EQ(main_view->total_nodes, 0u);
  EXPECT_EQ(main_view->process_count, 3);
  EXPECT_EQ(decode_hash_size(main_view->hash_size), search_options.hash_entries);
  // The last split point of the last slot lies far into the area, so zeroing only the start would
  // not be enough.
  const ProcessSlot& last = main_view->slots[MAX_PROCESSES - 1];
  EXPECT_EQ(last.state, 0u);
  EXPECT_EQ(last.split_points[SPLIT_POINTS - 1].snapshot.hash_date, 0);

  atomic_or(&main_view->slots[2].flags, FLAG_TERMINATE);
  atomic_add(&main_view->total_nodes, uint64_t(12345));
  main_view->slots[5].split_points[77].moves[200].move = 0x1106;

  // A child opens the same object by name and sees every write.
  is_main = 0;
  is_child = 1;
  // Index 2 makes own_slot() the slot whose flag was set through the main view.
  process_index = 2;
  attach_shared_area();
  SharedArea* child_view = shared_area;
  ASSERT_NE(child_view, nullptr);
  // Different addresses prove a second mapping; with one pointer the comparisons below would hold
  // trivially.
  EXPECT_NE(child_view, main_view);
  EXPECT_EQ(child_view->process_count, 3);
  EXPECT_EQ(child_view->total_nodes, 12345u);
  EXPECT_TRUE(atomic_test_and_clear(&own_slot().flags, FLAG_TERMINATE));
  // The child's clear must be visible in the main view, which tests the opposite direction.
  EXPECT_EQ(main_view->slots[2].flags, 0u);
  EXPECT_EQ(child_view->slots[5].split_points[77].moves[200].move, 0x1106);

  shm_unmap(child_view, sizeof(SharedArea));
  shm_unmap(main_view, sizeof(SharedArea));
  shm_remove(name);
  is_main = 1;
  is_child = 0;
  process_index = 0;
  // Both mappings are gone, so the global must not keep pointing into them.
  shared_area = nullptr;
}

}  // namespace
