// The child processes of the main process and the restart jump.
#pragma once

#include "platform/jump.h"

extern int child_handle[16];       // pid of child i (1..15), 0 when none
extern JumpContext restart_point;  // armed by main in the main process

// Starts child `index` as " child <own_pid> <index>"; returns its pid, or 0
// after printing "Error <errno>" on standard error.
int start_child(int index);

// Makes thread_count - 1 attempts to start a child with `launch` (a test
// gives its own). The children that started get the indices 1, 2, ... with
// no gap; the handles above them are 0.
void start_children(int (*launch)(int index) = start_child);

// Sets each child's terminate flag and ends it; with wait, also waits until
// each has ended.
void end_children(bool wait);

// Jumps back into main, which tears the children down and runs the start-up
// tail again. The caller sets rebuild_hash, search_options.hash_entries or requested_threads first.
[[noreturn]] void request_restart();

// Ends the main process: children ended, named regions removed.
[[noreturn]] void end_program(int code);
