#include "main/children.h"

#include <cstdio>
#include <cstdlib>

#include "base/roles.h"
#include "base/shared_area.h"
#include "platform/atomic.h"
#include "platform/process.h"
#include "uci/output.h"

int child_handle[16];
JumpContext restart_point;

int start_child(int index) {
  char owner[16], idx[16];
  snprintf(owner, sizeof owner, "%d", own_pid);
  snprintf(idx, sizeof idx, "%d", index);
  const char* args[] = {"child", owner, idx};
  int pid = start_own_executable(args, 3);
  if (pid <= 0) {
    // Not on standard output: the GUI reads only UCI there.
    char text[32];
    snprintf(text, sizeof text, "Error %d\n", -pid);
    print_error_text(text);
    return 0;
  }
  tracked_child_pid[index] = pid;
  return pid;
}

void start_children(int (*launch)(int index)) {
  // A child joins only when every lower slot is busy, so a slot without a
  // process would keep every child above it idle: a failed start gives its
  // index to the next one, and the children that started fill 1, 2, ...
  int next = 1;
  for (int i = 1; i < thread_count && i < 16; i++) {
    const int pid = launch(next);
    if (pid > 0) child_handle[next++] = pid;
  }
  for (int i = next; i < 16; i++) child_handle[i] = 0;
}

void end_children(bool wait) {
  for (int i = 1; i < 16; i++) {
    if (shared_area && i < MAX_PROCESSES) atomic_or(&shared_area->slots[i].flags, FLAG_TERMINATE);
    if (child_handle[i] != 0) kill_process(child_handle[i]);
  }
  for (int i = 1; i < 16; i++) {
    if (child_handle[i] == 0) continue;
    if (wait) wait_process(child_handle[i]);
    child_handle[i] = 0;
    tracked_child_pid[i] = 0;
  }
}

void request_restart() { jump_to(restart_point); }

void end_program(int code) {
  // The children are killed but not waited for: they may be slow to be
  // scheduled at their low priority, and nothing of theirs needs us.
  if (is_main) end_children(false);
  exit(code);  // the exit clean-up removes the named regions
}
