// Starting the children: a start that fails leaves no gap in the slots.
#include <gtest/gtest.h>

#include <vector>

#include "main/children.h"
#include "base/roles.h"

namespace {

std::vector<int> asked;      // the index of every launch
std::vector<bool> succeeds;  // the outcome of each launch in turn

int fake_launch(int index) {
  const size_t n = asked.size();
  asked.push_back(index);
  return n < succeeds.size() && succeeds[n] ? 1000 + int(n) : 0;
}

// A child joins a search only while every lower slot is busy, so a slot
// without a process would idle all the children above it.
TEST(StartChildren, FailedStartsGiveTheirIndexToTheNextChild) {
  struct Case {
    int threads;
    std::vector<bool> outcomes;
    std::vector<int> indices;  // asked of the launcher, in order
    std::vector<int> handles;  // child_handle[1..]
  };
  const Case cases[] = {
      {4, {true, true, true}, {1, 2, 3}, {1000, 1001, 1002, 0}},
      {5, {false, true, false, true}, {1, 1, 2, 2}, {1001, 1003, 0, 0}},
      {3, {false, false}, {1, 1}, {0, 0, 0}},
      {4, {true, false, true}, {1, 2, 2}, {1000, 1002, 0, 0}},
      {1, {}, {}, {0, 0}},
  };
  const int saved = thread_count;
  for (const Case& c : cases) {
    for (int& h : child_handle) h = 77;  // left over from an earlier start
    asked.clear();
    succeeds = c.outcomes;
    thread_count = c.threads;
    start_children(fake_launch);
    EXPECT_EQ(asked, c.indices) << c.threads;
    for (size_t i = 0; i < c.handles.size(); i++) EXPECT_EQ(child_handle[i + 1], c.handles[i]) << c.threads << " " << i;
    for (int i = int(c.handles.size()) + 1; i < 16; i++) EXPECT_EQ(child_handle[i], 0) << i;
  }
  thread_count = saved;
  for (int& h : child_handle) h = 0;
}

}  // namespace
