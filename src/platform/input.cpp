#include "platform/input.h"

#include <cstring>

#include "platform/input_source.h"

int stdin_is_console = 0;

namespace {

constexpr int BUFFER_SIZE = 1 << 17;
char buffer[BUFFER_SIZE];
int begin = 0, end = 0;  // unread bytes are buffer[begin, end)
bool at_eof = false;     // the source reported the end of input or an error
bool skipping = false;   // dropping the rest of a line that was cut
bool last_cut = false;   // the line handed out last was cut

// Moves the unread bytes to the front and reads once; 0 at the end of input.
int fill() {
  if (begin > 0) {
    memmove(buffer, buffer + begin, size_t(end - begin));
    end -= begin;
    begin = 0;
  }
  if (end == BUFFER_SIZE) return 1;
  int n = source_read(buffer + end, BUFFER_SIZE - end);
  if (n > 0) {
    end += n;
    return 1;
  }
  at_eof = true;
  return 0;
}

// Drops the remainder of a cut line; true when done (its line feed was seen).
bool skip_rest() {
  if (!skipping) return true;
  const char* nl = static_cast<const char*>(memchr(buffer + begin, '\n', size_t(end - begin)));
  if (nl) {
    begin = int(nl - buffer) + 1;
    skipping = false;
    return true;
  }
  begin = end = 0;
  return false;
}

const char* find_newline() { return static_cast<const char*>(memchr(buffer + begin, '\n', size_t(end - begin))); }

int take(char* buf, int size, int len, int consumed) {
  int n = len < size - 1 ? len : size - 1;
  memcpy(buf, buffer + begin, size_t(n));
  if (n > 0 && buf[n - 1] == '\r' && n == len) n--;
  buf[n] = 0;
  begin += consumed;
  return n;
}

}  // namespace

int read_line(char* buf, int size) {
  if (size > MAX_LINE + 1) size = MAX_LINE + 1;
  last_cut = false;
  for (;;) {
    if (skip_rest()) {
      if (const char* nl = find_newline()) {
        int len = int(nl - (buffer + begin));
        // A longer line is cut here (a carriage return before the line feed does not count).
        last_cut = len > size - 1 && !(len == size && buffer[begin + len - 1] == '\r');
        return take(buf, size, len, len + 1);
      }
      int pending = end - begin;
      if (pending > size - 1) {
        // No line feed yet and already too long: hand out the start, skip the rest.
        int n = take(buf, size, size - 1, size - 1);
        skipping = true;
        last_cut = true;
        return n;
      }
      if (at_eof) {
        if (pending > 0) return take(buf, size, pending, pending);  // last line without a line feed
        return -1;
      }
    } else if (at_eof) {
      return -1;
    }
    fill();
  }
}

int last_line_was_cut() { return last_cut ? 1 : 0; }

int input_available() {
  if (at_eof) return 1;
  for (int round = 0; round < 2; round++) {
    if (skip_rest()) {
      if (find_newline() || end - begin > MAX_LINE) return 1;
    }
    if (round == 1) return 0;
    switch (source_state()) {
      case SOURCE_EMPTY: return 0;
      case SOURCE_CLOSED: return 1;  // the next read meets the end
      case SOURCE_DATA:
        if (!fill()) return 1;  // one read cannot block now
        break;
    }
  }
  return 0;
}

void input_use_fd(int fd) {
  source_use_fd(fd);
  begin = end = 0;
  at_eof = false;
  skipping = false;
}
