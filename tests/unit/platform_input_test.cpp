// Line input through our own buffer: lines, cut lines, end of input, polling.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <string>
#include <thread>

#include "platform/input.h"

namespace {

// A pipe of the system: on Windows an anonymous pipe, as a GUI gives the engine.
int make_pipe(int fds[2]) {
#ifdef _WIN32
  return _pipe(fds, 1 << 17, _O_BINARY);
#else
  return pipe(fds);
#endif
}

class Input : public ::testing::Test {
 protected:
  int fds[2] = {-1, -1};
  char line[MAX_LINE + 1];
  void SetUp() override {
    ASSERT_EQ(make_pipe(fds), 0);
    input_use_fd(fds[0]);
  }
  void TearDown() override {
    close_writer();
    close(fds[0]);
    input_use_fd(0);
  }
  void write_all(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = write(fds[1], s.data() + done, s.size() - done);
      ASSERT_GT(n, 0);
      done += size_t(n);
    }
  }
  void close_writer() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  std::string next() {
    int n = read_line(line, sizeof line);
    return n < 0 ? std::string("<eof>") : std::string(line, size_t(n));
  }
};

TEST_F(Input, SplitsLinesAndEndsWithEof) {
  struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"uci\nisready\n", {"uci", "isready", "<eof>"}},
      {"uci\r\nisready\r\n", {"uci", "isready", "<eof>"}},
      {"\n\nx\n", {"", "", "x", "<eof>"}},
      {"go depth 3", {"go depth 3", "<eof>"}},  // a last line without its line feed
      {"a\rb\n", {"a\rb", "<eof>"}},
      {"", {"<eof>", "<eof>"}},
  };
  for (auto& c : cases) {
    TearDown();
    SetUp();
    write_all(c.text);
    close_writer();
    for (const std::string& want : c.lines) EXPECT_EQ(next(), want) << c.text;
  }
}

TEST_F(Input, OverlongLinesAreCutAndTheirRestSkipped) {
  const std::string longer(MAX_LINE + 5000, 'x');
  std::thread writer([&] {
    write_all(longer + "\nnext\n" + std::string(MAX_LINE, 'y') + "\nlast\n");
    close_writer();
  });
  EXPECT_EQ(next(), std::string(MAX_LINE, 'x'));
  EXPECT_TRUE(last_line_was_cut());
  EXPECT_EQ(next(), "next");
  EXPECT_FALSE(last_line_was_cut());
  EXPECT_EQ(next(), std::string(MAX_LINE, 'y'));  // exactly the limit is kept whole
  EXPECT_FALSE(last_line_was_cut());
  EXPECT_EQ(next(), "last");
  EXPECT_EQ(next(), "<eof>");
  writer.join();
}

// A line of exactly the limit whose line feed comes later is still whole,
// and the poll does not call it ready before its line feed is there.
TEST_F(Input, ALineOfTheLimitWaitsForItsLineFeed) {
  write_all(std::string(MAX_LINE, 'z'));
  EXPECT_FALSE(input_available());
  write_all("\nafter\n");
  EXPECT_TRUE(input_available());
  EXPECT_EQ(next(), std::string(MAX_LINE, 'z'));
  EXPECT_FALSE(last_line_was_cut());
  EXPECT_EQ(next(), "after");
}

TEST_F(Input, ShortBuffersAreNeverOverrun) {
  write_all("abcdefghij\nxy\n");
  close_writer();
  char small[5];
  small[4] = '#';
  EXPECT_EQ(read_line(small, 4), 3);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(small[4], '#');
  EXPECT_EQ(read_line(small, 4), 2);
  EXPECT_STREQ(small, "xy");
}

TEST_F(Input, AvailableOnlyForWholeLinesOrTheEnd) {
  EXPECT_EQ(input_available(), 0);
  write_all("stop");
  EXPECT_EQ(input_available(), 0);  // a partial line would block the reader
  write_all("\nisready\n");
  EXPECT_EQ(input_available(), 1);
  EXPECT_EQ(next(), "stop");
  EXPECT_EQ(input_available(), 1);  // the second line is already buffered
  EXPECT_EQ(next(), "isready");
  EXPECT_EQ(input_available(), 0);
  close_writer();
  EXPECT_EQ(input_available(), 1);  // the end of input counts, so the next read meets it
  EXPECT_EQ(next(), "<eof>");
}

// A line longer than the buffer is ready before its line feed: the poll
// must not wait for it.
TEST_F(Input, AvailableForALineThatOverfillsTheBuffer) {
  std::thread writer([&] { write_all(std::string(MAX_LINE + 1, 'z')); });
  writer.join();
  EXPECT_EQ(input_available(), 1);
  EXPECT_EQ(next(), std::string(MAX_LINE, 'z'));
  EXPECT_TRUE(last_line_was_cut());
  write_all("\nend\n");
  EXPECT_EQ(next(), "end");
}

}  // namespace
