/*
 * Defines the process-wide role settings, with defaults for a single main process.
 */
#include "base/roles.h"

int is_child = 0;
int is_main = 1;
int process_index = 0;
int owner_id = 0;
int own_pid = 0;
int thread_count = 1;
int requested_threads = 0;
int rebuild_hash = 1;
int start_count = 0;
