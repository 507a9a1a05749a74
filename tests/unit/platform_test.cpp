// Processor facts, the thread and affinity rules, shared-name bookkeeping
// and the hash-size field of the shared header.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/shared_area.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/linux/linux.h"
#include "platform/process.h"
#include "platform/shm.h"

namespace {

bool shm_exists(const char* name) { return access((std::string("/dev/shm/") + name).c_str(), F_OK) == 0; }

TEST(Cpu, SiblingListsWithSeveralCpus) {
  const std::pair<const char*, bool> cases[] = {{"0\n", false},  {"0", false},         {"12\n", false}, {"0-1\n", true},
                                                {"0,8\n", true}, {"0-3,8-11\n", true}, {"", false}};
  for (auto& [text, several] : cases) EXPECT_EQ(cpu_list_has_several(text), several) << text;
}

TEST(Cpu, DefaultThreadCount) {
  struct {
    int processors;
    bool hyper;
    int threads;
  } cases[] = {
      {1, false, 1},   {1, true, 1},    {2, true, 1},    {8, true, 4}, {8, false, 8}, {40, true, 16},
      {40, false, 16}, {16, false, 16}, {17, false, 16}, {3, true, 1}, {6, true, 3},
  };
  for (auto& c : cases) EXPECT_EQ(default_threads(c.processors, c.hyper), c.threads) << c.processors << " " << c.hyper;
}

TEST(Cpu, AffinitySpreadsChildrenOverEvenProcessorsFirst) {
  const int eight[] = {0, 2, 4, 6, 1, 3, 5, 7};
  for (int i = 0; i < 8; i++) EXPECT_EQ(affinity_processor(i, 8), eight[i]) << i;
  for (int i = 0; i < 7; i++) EXPECT_EQ(affinity_processor(i, 7), i) << i;
  // More processes than processors still land on a processor that exists.
  for (int n = 1; n <= 4; n++)
    for (int i = 0; i < 16; i++) {
      int k = affinity_processor(i, n);
      EXPECT_TRUE(k >= 0 && k < n) << i << " of " << n << " gave " << k;
    }
}

TEST(Cpu, ProcessorCountFollowsTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(allowed_processor_count(), CPU_COUNT(&set));
}

TEST(Clock, MonotonicAndSleepsAtLeastAsAsked) {
  int64_t a = now_ms();
  sleep_ms(20);
  int64_t b = now_ms();
  EXPECT_GE(b - a, 20);
}

// An ended child counts as gone but stays unreaped, so that its id is not
// handed to another process before the engine has killed and waited for it.
TEST(Processes, EndedChildIsGoneButStillOurs) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(3);
  for (int i = 0; i < 2000 && process_alive(pid); i++) sleep_ms(1);
  EXPECT_FALSE(process_alive(pid));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid) << "the check reaped the child";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_TRUE(process_alive(getpid()));
}

TEST(Regions, OwnerPidFromTheName) {
  const std::pair<const char*, int> cases[] = {
      {"VORN_SHARED_1234", 1234}, {"VORN_PV_HASH_77", 77}, {"VORN_HASH_", 0}, {"VORN_HASH_12x", 0},
      {"OTHER_HASH_12", 0},       {"VORN_12", 0},          {"VORN_", 0},      {"VORN_X_99999999999", 0}};
  for (auto& [name, pid] : cases) EXPECT_EQ(region_owner(name), pid) << name;
}

TEST(Regions, CreatedNamesAreRemovedAtTheEnd) {
  char a[64], b[64];
  shm_name(a, sizeof a, "UTEST_A", getpid());
  shm_name(b, sizeof b, "UTEST_B", getpid());
  void* pa = shm_create(a, 4096);
  void* pb = shm_create(b, 4096);
  ASSERT_TRUE(pa && pb);
  EXPECT_TRUE(shm_exists(a) && shm_exists(b));
  EXPECT_EQ(static_cast<char*>(pa)[100], 0);
  remove_registered_regions();
  EXPECT_FALSE(shm_exists(a));
  EXPECT_FALSE(shm_exists(b));
  // The mappings themselves stay usable.
  static_cast<char*>(pa)[0] = 1;
  shm_unmap(pa, 4096);
  shm_unmap(pb, 4096);
}

TEST(Regions, StaleNamesOfEndedOwnersAreRemoved) {
  // A pid that has ended: a child we started and waited for.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(wait_process(gone), 0);
  char stale[64], live[64];
  shm_name(stale, sizeof stale, "UTEST", gone);
  shm_name(live, sizeof live, "UTEST", getppid());
  ASSERT_TRUE(shm_create(stale, 4096));
  ASSERT_TRUE(shm_create(live, 4096));
  remove_stale_regions();
  EXPECT_FALSE(shm_exists(stale));
  EXPECT_TRUE(shm_exists(live));
  shm_remove(live);
  shm_remove(stale);
}

// Zeroing hands the pages back: every mapping of the region (a child's
// included) reads zeros, and the file holds no written pages any more.
TEST(Regions, ZeroingClearsEveryMappingAndFreesThePages) {
  char name[64];
  shm_name(name, sizeof name, "UTEST_ZERO", getpid());
  const size_t size = (size_t(8) << 20) + 100;  // a tail that is not a whole page
  auto* a = static_cast<unsigned char*>(shm_create(name, size));
  ASSERT_NE(a, nullptr);
  auto* b = static_cast<unsigned char*>(shm_open_existing(name, size));
  ASSERT_NE(b, nullptr);
  memset(a, 0xA5, size);
  auto written_bytes = [&] {
    struct stat st;
    return stat((std::string("/dev/shm/") + name).c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : ~uint64_t(0);
  };
  ASSERT_GE(written_bytes(), uint64_t(size) - 4096);
  shm_zero(b, size);
  // Before reading: a read of a handed-back page gives it a fresh one.
  EXPECT_LT(written_bytes(), uint64_t(1) << 20) << "the pages stay allocated";
  size_t nonzero = 0;
  for (size_t i = 0; i < size; i++) nonzero += (a[i] != 0) + (b[i] != 0);
  EXPECT_EQ(nonzero, 0u);
  // The region works as before once written again.
  b[size - 1] = 7;
  EXPECT_EQ(a[size - 1], 7);
  shm_unmap(a, size);
  shm_unmap(b, size);
  shm_remove(name);
}

// A private region starts zero, and zeroing it (pages handed back on Linux)
// reads as zero again, with or without huge pages, and a region that has
// huge pages starts on one.
TEST(Regions, PrivateRegionZeroesWithAndWithoutHugePages) {
  const size_t size = (size_t(4) << 20) + 100;
  for (bool huge_pages : {false, true}) {
    bool got_huge = true;
    auto* p = static_cast<unsigned char*>(private_create(size, huge_pages, &got_huge));
    ASSERT_NE(p, nullptr) << huge_pages;
    if (!huge_pages) EXPECT_FALSE(got_huge);
    if (got_huge) EXPECT_EQ(uintptr_t(p) % (uintptr_t(2) << 20), 0u);
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i++) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero, 0u) << huge_pages;
    memset(p, 0x5A, size);
    private_zero(p, size);
    for (size_t i = 0; i < size; i++) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero, 0u) << huge_pages;
    p[size - 1] = 9;
    EXPECT_EQ(p[size - 1], 9);
    private_release(p, size);
  }
}

// Prefaulting makes every page resident and keeps what the region holds.
TEST(Regions, PrefaultMakesPagesResidentAndKeepsContents) {
  const size_t size = (size_t(6) << 20) + 100;
  const long page = sysconf(_SC_PAGESIZE);
  for (bool huge_pages : {false, true}) {
    auto* p = static_cast<unsigned char*>(private_create(size, huge_pages));
    ASSERT_NE(p, nullptr) << huge_pages;
    p[0] = 1;
    p[(size_t(3) << 20) + 7] = 2;
    p[size - 1] = 3;
    private_prefault(p, size);
    std::vector<unsigned char> resident((size + page - 1) / page);
    ASSERT_EQ(mincore(p, size, resident.data()), 0);
    size_t missing = 0;
    for (unsigned char r : resident) missing += !(r & 1);
    EXPECT_EQ(missing, 0u) << huge_pages;
    size_t changed = 0;
    for (size_t i = 0; i < size; i++) changed += p[i] != 0;
    EXPECT_EQ(changed, 3u) << huge_pages;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[(size_t(3) << 20) + 7], 2);
    EXPECT_EQ(p[size - 1], 3);
    private_release(p, size);
  }
}

TEST(SharedHeader, HashSizeSurvivesTheThirtyTwoBitField) {
  for (int64_t mb = 1; mb <= 65536; mb *= 2) {
    int64_t entries = mb * 65536;
    EXPECT_EQ(decode_hash_size(encode_hash_size(entries)), entries) << mb;
  }
  EXPECT_EQ(encode_hash_size(128 * 65536), 128 * 65536);  // sizes that fit are stored as they are
}

TEST(Atomics, TestAndClearAndSpinLock) {
  uint32_t flags = FLAG_ABORT | FLAG_NEW_WORK;
  EXPECT_TRUE(atomic_test_and_clear(&flags, FLAG_ABORT));
  EXPECT_EQ(flags, FLAG_NEW_WORK);
  EXPECT_FALSE(atomic_test_and_clear(&flags, FLAG_ABORT));
  EXPECT_EQ(atomic_or(&flags, FLAG_TERMINATE), FLAG_NEW_WORK);
  EXPECT_EQ(flags, FLAG_NEW_WORK | FLAG_TERMINATE);
  int32_t lock = 0;
  EXPECT_TRUE(spin_try_lock(&lock));
  EXPECT_FALSE(spin_try_lock(&lock));
  spin_unlock(&lock);
  EXPECT_EQ(lock, 0);
  spin_lock(&lock);
  EXPECT_EQ(lock, 1);
}

}  // namespace
