// Child processes of our own executable, and clean-up when the main process ends.
#pragma once

#include <cstdint>

// This process's id.
int current_process_id();

// Starts the own executable with the arguments args (Linux: argv[0] "vorn";
// Windows: the command line " <args...>", so argv[0] is empty), without
// standard input or output and on the full processor set of the caller.
// The child never outlives the caller. Returns its id, or the negated
// system error code when the process cannot be made or the executable
// cannot be started in it.
int start_own_executable(const char* const* args, int count);

// Ends a child at once.
void kill_process(int pid);
// Waits until a child has ended; returns its status (Linux: the wait status,
// Windows: the exit code), or -1.
int wait_process(int pid);
// True while a process exists (a child that ended but was not waited for counts as gone).
bool process_alive(int pid);

// Child pids the clean-up ends (slot 0 unused).
constexpr int MAX_TRACKED_CHILDREN = 16;
extern volatile int tracked_child_pid[MAX_TRACKED_CHILDREN];

// Main process: however it ends, its children end too and its shared names
// go. Linux: at exit() and on SIGINT, SIGTERM, SIGHUP and SIGPIPE (the
// signals then take their usual effect). Windows: a job object that kills
// its processes when the main process's handle to it closes.
void install_exit_cleanup();

// Removes shared regions left by main processes that no longer exist
// (Linux; on Windows a mapping ends with its last handle).
void remove_stale_regions();
