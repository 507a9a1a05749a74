// The child processes of the main process, the restart jump, and a child's
// idle behaviour.
#pragma once

#include <csetjmp>

extern int child_handle[16];     // pid of child i (1..15), 0 when none
extern sigjmp_buf restart_point;  // armed by main in the main process
extern int stdin_is_console;

// Starts child `index` as " child <own_pid> <index>"; returns its pid, or 0
// after printing "Error <errno>".
int start_child(int index);

// Starts children 1 .. thread_count - 1.
void start_children();

// Sets each child's terminate flag, ends it and waits for it.
void end_children();

// Jumps back into main, which tears the children down and runs the start-up
// tail again. The caller sets rebuild_hash, hash_entries or requested_threads first.
[[noreturn]] void request_restart();

// One round of a child's idle wait: exits on the terminate flag, sleeps 1 ms
// while the main process is idle, spins while it searches.
void child_idle_step();

// Ends the main process: children ended, named regions removed.
[[noreturn]] void end_program(int code);
