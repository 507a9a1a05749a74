// Stores, probes, replacement and dating of the two transposition tables.
#include "search_test_env.h"

namespace {

// Keys that share bucket `bucket` and differ in their stored low half.
uint64_t key_in_bucket(uint64_t bucket, uint32_t low) { return (bucket << 32) | low; }

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_position(START_FEN);
    clear_hash_tables();
    hash_date = 5;
    cur_state->hash_key = key_in_bucket(40, 0x1234);
  }
  HashEntry* entry() { return hash_find(); }
};

TEST_F(TableTest, UpperBoundOverLowerBoundDependsOnDepths) {
  struct Case {
    int low_depth;
    int low_after, high_after, high_depth_after;
  } cases[] = {
      {10, 120, 0, 0},   // the deeper lower bound wins: only the date changes
      {6, 100, 100, 8},  // the shallower lower bound is pulled down to stay consistent
  };
  for (const Case& c : cases) {
    clear_hash_tables();
    hash_date = 3;
    hash_store_lower(0x0123, 120, c.low_depth);
    hash_date = 4;
    hash_store_upper(100, 8);
    const HashEntry* e = entry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->date, 4);
    EXPECT_EQ(e->low, c.low_after) << "low depth " << c.low_depth;
    EXPECT_EQ(e->high, c.high_after) << "low depth " << c.low_depth;
    EXPECT_EQ(e->high_depth, c.high_depth_after) << "low depth " << c.low_depth;
    EXPECT_EQ(e->low_depth, c.low_depth);
    EXPECT_EQ(e->move, 0x0123);
  }
}

TEST_F(TableTest, FreshEntriesCarryOneBound) {
  hash_store_upper(-70, 9);
  HashEntry* e = entry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, 0x1234u);
  EXPECT_EQ(e->high, -70);
  EXPECT_EQ(e->high_depth, 9);
  EXPECT_EQ(e->low_depth, 0);
  EXPECT_EQ(e->move, 0);

  cur_state->hash_key = key_in_bucket(41, 0x99);
  hash_store_lower(0x0456, 33, 7);
  e = entry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->low, 33);
  EXPECT_EQ(e->low_depth, 7);
  EXPECT_EQ(e->high_depth, 0);
  EXPECT_EQ(e->move, 0x0456);
  EXPECT_EQ(e->date, 5);
}

TEST_F(TableTest, WeakerLowerBoundOnlyFillsAMissingMove) {
  hash_store_lower(0, 50, 6);
  hash_store_lower(0x0111, 40, 6);  // same depth, smaller value
  EXPECT_EQ(entry()->low, 50);
  EXPECT_EQ(entry()->move, 0x0111);
  hash_store_lower(0x0222, 45, 4);  // shallower: the move stays
  EXPECT_EQ(entry()->low, 50);
  EXPECT_EQ(entry()->low_depth, 6);
  EXPECT_EQ(entry()->move, 0x0111);
  hash_store_lower(0x0333, 60, 6);  // better: value and move replaced
  EXPECT_EQ(entry()->low, 60);
  EXPECT_EQ(entry()->move, 0x0333);
}

TEST_F(TableTest, LowerBoundAboveADeeperUpperBoundChangesOnlyTheMove) {
  hash_store_upper(30, 12);
  hash_store_lower(0x0777, 80, 8);
  const HashEntry* e = entry();
  EXPECT_EQ(e->move, 0x0777);
  EXPECT_EQ(e->low_depth, 0);
  EXPECT_EQ(e->high, 30);
  hash_store_upper(20, 6);  // a shallower upper bound is ignored, however tight
  EXPECT_EQ(entry()->high, 30);
  // Over a shallower upper bound the new lower bound raises it instead.
  cur_state->hash_key = key_in_bucket(77, 0x42);
  hash_store_upper(30, 4);
  hash_store_lower(0x0777, 80, 8);
  EXPECT_EQ(entry()->low, 80);
  EXPECT_EQ(entry()->high, 80);
  EXPECT_EQ(entry()->low_depth, 8);
}

TEST_F(TableTest, ReplacementEvictsOldDatesFirstThenShallowEntries) {
  // Four entries of the current date: the one whose deeper bound is
  // shallowest goes, even when its other bound is absent.
  const int depths[4] = {9, 3, 12, 5};
  for (int i = 0; i < 4; i++) {
    cur_state->hash_key = key_in_bucket(8, 100 + i);
    if (i % 2)
      hash_store_lower(0, 0, depths[i]);
    else
      hash_store_upper(0, depths[i]);
  }
  cur_state->hash_key = key_in_bucket(8, 200);
  hash_store_upper(1, 1);
  HashEntry* bucket = hash_bucket(cur_state->hash_key);
  EXPECT_EQ(bucket[1].key, 200u) << "the depth-3 entry is the one overwritten";
  for (int i : {0, 2, 3}) EXPECT_EQ(bucket[i].key, 100u + i);

  // An entry some dates older goes before current ones, though it is deeper.
  bucket[2].date = 1;
  cur_state->hash_key = key_in_bucket(8, 300);
  hash_store_lower(0, 5, 2);
  EXPECT_EQ(bucket[2].key, 300u);
}

TEST_F(TableTest, ProbeBoundsPrefersTheUpperBoundAndRefreshesTheDate) {
  hash_store_lower(0x0555, 60, 10);
  HashEntry* e = entry();
  e->high = 40;  // a torn or foreign entry may hold both bounds past each other
  e->high_depth = 10;
  hash_date = 9;
  BoundsProbe p = hash_probe_bounds(50, 10);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.value, 40);
  EXPECT_EQ(p.move, 0);
  EXPECT_EQ(e->date, 9);

  e->high_depth = 4;  // too shallow: the lower bound decides, with its move
  p = hash_probe_bounds(50, 10);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.value, 60);
  EXPECT_EQ(p.move, 0x0555);

  EXPECT_FALSE(hash_probe_bounds(50, 11).found);
  EXPECT_FALSE(hash_probe_bounds(61, 10).found);
  cur_state->hash_key ^= 1;
  EXPECT_FALSE(hash_probe_bounds(50, 2).found);
}

TEST_F(TableTest, PvStoreKeepsDeeperScoresButAlwaysAddsNodes) {
  cur_state->fifty_count = 7;
  pv_hash_store(0x0100, 25, 14, 11, 8, 100);
  PvHashEntry* e = pv_hash_find();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(last_pv_entry, e);
  EXPECT_EQ(e->value, 25);
  EXPECT_EQ(e->depth, 14);
  EXPECT_EQ(e->excluded_value, 11);
  EXPECT_EQ(e->excluded_depth, 8);
  EXPECT_EQ(e->nodes, 100);
  EXPECT_EQ(e->fifty, 7);

  pv_hash_store(0x0200, -5, 10, 0, 0, 30);  // shallower: only the effort grows
  EXPECT_EQ(e->value, 25);
  EXPECT_EQ(e->move, 0x0100);
  EXPECT_EQ(e->nodes, 130);

  cur_state->fifty_count = 9;
  pv_hash_store(0x0300, 40, 14, 0, 0, 1);  // as deep: replaced, singular record kept
  EXPECT_EQ(e->value, 40);
  EXPECT_EQ(e->move, 0x0300);
  EXPECT_EQ(e->fifty, 9);
  EXPECT_EQ(e->excluded_depth, 8);
  EXPECT_EQ(e->excluded_value, 11);
  pv_hash_store(0x0300, 41, 16, 30, 9, 1);
  EXPECT_EQ(e->excluded_depth, 9);
  EXPECT_EQ(e->excluded_value, 30);
  EXPECT_EQ(e->nodes, 132);
}

TEST_F(TableTest, PvEntryCopiedIntoTheMainTableServesBothBounds) {
  pv_hash_store(0x0abc, 17, 12, 0, 0, 0);
  copy_pv_entry_to_hash(pv_hash_find());
  const HashEntry* e = entry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->low, 17);
  EXPECT_EQ(e->high, 17);
  EXPECT_EQ(e->low_depth, 12);
  EXPECT_EQ(e->high_depth, 12);
  EXPECT_EQ(e->move, 0x0abc);
}

TEST_F(TableTest, DateWrapRedatesEveryEntryOfBothTables) {
  hash_store_lower(0x0101, 1, 2);
  pv_hash_store(0x0101, 1, 2, 0, 0, 0);
  hash_date = 32767;
  new_hash_generation();
  EXPECT_EQ(hash_date, 32768);
  EXPECT_EQ(entry()->date, 5) << "below the wrap nothing is redated";
  new_hash_generation();
  EXPECT_EQ(hash_date, 2);
  EXPECT_EQ(entry()->date, 1);
  EXPECT_EQ(pv_hash_find()->date, 1);
  EXPECT_EQ(hash_table[0].date, 1) << "empty entries too";
}

TEST_F(TableTest, ClearingEmptiesBothTablesAndRestartsTheDate) {
  hash_store_lower(0x0101, 1, 2);
  pv_hash_store(0x0101, 1, 2, 0, 0, 0);
  clear_hash_tables();
  EXPECT_EQ(hash_date, 1);
  EXPECT_EQ(hash_find(), nullptr);
  EXPECT_EQ(pv_hash_find(), nullptr);
}

bool all_zero(const void* p, size_t bytes) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i]) return false;
  return true;
}

// Clearing skips a table that nothing wrote since it was created or last
// cleared. Every way of writing a table must make the next clearing real.
TEST_F(TableTest, ClearingAfterEachKindOfWriteLeavesBothTablesZero) {
  struct Case {
    const char* writer;
    void (*write)();
  };
  const Case cases[] = {
      {"upper bound", [] { hash_store_upper(-5, 4); }},
      {"lower bound", [] { hash_store_lower(0x0202, 7, 4); }},
      {"pv entry", [] { pv_hash_store(0x0202, 7, 4, 0, 0, 9); }},
      {"bound probe dating an all-zero entry whose key matches",
       [] {
         cur_state->hash_key = key_in_bucket(40, 0);
         hash_probe_bounds(0, 2);
       }},
      {"date wrap",
       [] {
         hash_date = HASH_DATE_WRAP;
         new_hash_generation();
       }},
      {"search that dates entries itself",
       [] {
         mark_hash_tables_used();
         hash_table[12].date = hash_date;
         pv_hash_table[12].date = hash_date;
       }},
  };
  const size_t main_bytes = size_t(hash_table_entries * sizeof(HashEntry));
  for (const Case& c : cases) {
    clear_hash_tables();
    clear_hash_tables();  // twice: the second finds nothing to do
    hash_date = 5;
    cur_state->hash_key = key_in_bucket(40, 0x1234);
    c.write();
    const bool wrote = !all_zero(hash_table, main_bytes) || !all_zero(pv_hash_table, PV_HASH_BYTES);
    ASSERT_TRUE(wrote) << c.writer << " wrote nothing: the case tests nothing";
    clear_hash_tables();
    EXPECT_EQ(hash_date, 1) << c.writer;
    EXPECT_TRUE(all_zero(hash_table, main_bytes)) << c.writer;
    EXPECT_TRUE(all_zero(pv_hash_table, PV_HASH_BYTES)) << c.writer;
  }
}

TEST(HashAllocation, KeepsThePreviousTableWhenANewSizeCannotBeHad) {
  const int64_t before = search_options.hash_entries;
  HashEntry* const table = hash_table;
  testing::internal::CaptureStdout();
  search_options.hash_entries = int64_t(1) << 40;  // 16 TB
  allocate_hash();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(search_options.hash_entries, before);
  EXPECT_EQ(hash_mask, uint64_t(before - 4));
  EXPECT_EQ(hash_table, table);
  EXPECT_EQ(decode_hash_size(shared_area->hash_size), before) << "children must open the table in use";
  EXPECT_NE(out.find("info string"), std::string::npos) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
}

TEST(HashAllocation, ResizingGivesAnEmptyTableOfTheNewSize) {
  fresh_position(START_FEN);
  hash_store_lower(0x0101, 1, 2);
  search_options.hash_entries = int64_t(2) << 16;
  allocate_hash();
  EXPECT_EQ(hash_mask, uint64_t((2 << 16) - 4));
  EXPECT_EQ(hash_find(), nullptr);
  hash_store_lower(0x0101, 1, 2);
  EXPECT_NE(hash_find(), nullptr);
  EXPECT_EQ(hash_bucket(uint64_t(0xFFFFFFFF) << 32), hash_table + (2 << 16) - 4) << "last bucket in range";
}

}  // namespace
