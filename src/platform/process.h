// Child processes of our own executable, and clean-up when the main process ends.
#pragma once

#include <cstdint>

// Starts /proc/self/exe with argv[1..] = args (argv[0] "vorn"), standard input
// and output on /dev/null, at the full processor set. The child dies with
// the caller (parent-death signal). Returns its pid, or -errno when the
// process cannot be made or the executable cannot be started in it.
int start_own_executable(const char* const* args, int count);

// Ends a process at once.
void kill_process(int pid);
// Waits until a child has ended; returns its wait status, or -1.
int wait_process(int pid);
// True while a process exists (a child that ended but was not waited for counts as gone).
bool process_alive(int pid);

// The names of shared regions this process created; removed at its end.
void register_region_name(const char* name);
void unregister_region_name(const char* name);
void remove_registered_regions();
// Bytes of the registered regions that no page backs yet: shared memory is
// given pages only when written, so this much may still be needed.
uint64_t registered_regions_unbacked_bytes();

// Child pids the clean-up ends (slot 0 unused).
constexpr int MAX_TRACKED_CHILDREN = 16;
extern volatile int tracked_child_pid[MAX_TRACKED_CHILDREN];

// Main process: at exit() and on SIGINT, SIGTERM, SIGHUP and SIGPIPE the
// children are ended and the registered names removed. The signals then
// take their usual effect.
void install_exit_cleanup();

// Removes "/dev/shm/VORN_<kind>_<pid>" objects whose owner pid no longer exists.
void remove_stale_regions();

// The owner pid at the end of a region name "VORN_<kind>_<pid>", or 0.
int region_owner(const char* name);
