// Program entry for both roles: the main process that speaks UCI, and the
// child processes ("child <owner> <index>") that help it search.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/position.h"
#include "board/tables.h"
#include "main/children.h"
#include "main/shared.h"
#include "main/splitpoint.h"
#include "main/startup.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/input.h"
#include "platform/process.h"
#include "search/control.h"
#include "search/tt.h"
#include "uci/output.h"
#include "uci/uci.h"

#if UINTPTR_MAX > 0xFFFFFFFFu
static const char* const BANNER = "Vorn 2.3 x64\n";
#else
static const char* const BANNER = "Vorn 2.3\n";
#endif

// Tears the children down and resets the shared state after an option change.
static void restart_procedure() {
  // Children working under our split points are aborted at once.
  release_split_points_from(0);
  atomic_exchange(&own_slot().state, 0u);
  // Never end a child inside a split point; a child that died is not waited for.
  for (;;) {
    bool busy = false;
    for (int i = 1; i < thread_count && i < MAX_PROCESSES; i++)
      if (atomic_load(&shared_area->slots[i].state) != 0 && process_alive(child_handle[i])) busy = true;
    if (!busy) break;
    sleep_ms(1);
  }
  end_children(true);
  for (ProcessSlot& slot : shared_area->slots) {
    slot.state = 0;
    slot.flags = 0;
    slot.split_mask_low = slot.split_mask_high = 0;
    for (SplitPoint& sp : slot.split_points) {
      sp.active = 0;
      sp.lock = 0;
    }
  }
  shared_area->hash_size = encode_hash_size(search_options.hash_entries);
  if (requested_threads != 0) thread_count = requested_threads;
  shared_area->process_count = thread_count;
  if (thread_count > 1)
    pin_to_processor(0);
  else
    unpin_processor();
}

int main(int argc, char** argv) {
  // 1. Processor features.
  CpuidLeaf1 leaf1 = cpuid_leaf1();
  has_popcount = (leaf1.ecx & CPUID_ECX_POPCNT) != 0;

  // 2. Role.
  is_child = 0;
  if (argc >= 3 && strncmp(argv[1], "child", 5) == 0) {
    is_child = 1;
    owner_id = atoi(argv[2]);
    process_index = argc >= 4 ? atoi(argv[3]) : 0;
    own_pid = current_process_id();
    if (process_index < 1 || process_index >= MAX_PROCESSES) return 1;
  }
  is_main = 1 - is_child;

  // 3. Hyper-threading (main only; the 32-bit build makes no such test).
  bool hyper = false;
  if (is_main) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    hyper = hyper_threaded(leaf1.edx);
#endif
    own_pid = owner_id = current_process_id();
    process_index = 0;
  }

  // 4. The main process ends its children and removes its shared names however
  //    it ends (children also die with it through their parent-death signal);
  //    children run at the lowest priority.
  if (is_main) {
    install_exit_cleanup();
    remove_stale_regions();
  } else {
    lower_priority();
  }

  // 5. Processors and the default number of search processes.
  processor_count = allowed_processor_count();
  int default_count = default_threads(processor_count, hyper);
  thread_count = default_count;

  // 6. Affinity: the main process on processor 0, children spread out.
  if (default_count > 1) pin_to_processor(affinity_processor(process_index, processor_count));

  // 7. Shared coordination area.
  attach_shared_area();

  // 8. Static tables (their shared parts are created by the main process),
  //    and the front end's ways into the search and out of the program.
  init_subsystems();
  init_front_end();
  program_control = ProgramControl{request_restart, end_program};

  // 9. Restart point. Only globals change between here and a restart jump.
  if (is_main) {
    while (save_context(restart_point) != 0) restart_procedure();
  }

  // 10. Hash tables.
  if (is_child) {
    search_options.hash_entries = decode_hash_size(shared_area->hash_size);
    thread_count = shared_area->process_count;
  }
  if (is_child || rebuild_hash) {
    allocate_hash();
    // A size that could not be had is set back; children must open what exists.
    if (is_main) shared_area->hash_size = encode_hash_size(search_options.hash_entries);
  } else if (is_main) {
    fit_hash_to_processes();
    shared_area->hash_size = encode_hash_size(search_options.hash_entries);
  }

  // 11. New game.
  new_game(rebuild_hash);

  // 12. Children.
  if (is_main) start_children();

  // 13. Console and banner, at the first start only.
  if (is_main && start_count == 0) {
    stdin_is_console = setup_standard_input();
    setvbuf(stdout, nullptr, _IONBF, 0);
    fflush(nullptr);
    print_text(BANNER);
  }

  // 14. Command loop (a child serves split points instead).
  start_count++;
  if (is_child)
    for (;;) split_point_service(0);
  for (;;) process_command();
}
