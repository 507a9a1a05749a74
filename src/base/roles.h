// Process-wide role and process-count settings, set by the program entry.
#pragma once

#include <cstdint>

extern int is_child;       // 1 in a child process
extern int is_main;        // 1 - is_child
extern int process_index;  // 0 in the main process, 1..15 in a child
extern int owner_id;       // process id of the main process (in every shared object name)
extern int own_pid;
extern int thread_count;  // search processes, main included (1..16)
extern int requested_threads;
extern int rebuild_hash;
extern int start_count;
