#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/input.h"
#include "platform/input_source.h"

namespace {
int input_fd = 0;
}

int source_read(char* dst, int room) {
  for (;;) {
    ssize_t n = read(input_fd, dst, size_t(room));
    if (n > 0) return int(n);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

SourceState source_state() {
  // poll() sees only the kernel's buffer; the line buffer above keeps what was read.
  pollfd p{input_fd, POLLIN, 0};
  int r = poll(&p, 1, 0);
  if (r < 0) return errno == EINTR ? SOURCE_EMPTY : SOURCE_CLOSED;
  if (r == 0) return SOURCE_EMPTY;
  return (p.revents & POLLIN) ? SOURCE_DATA : SOURCE_CLOSED;  // else hang-up or error
}

void source_use_fd(int fd) { input_fd = fd; }

int setup_standard_input() { return isatty(0); }
