#include "platform/process.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <initializer_list>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/cpu.h"
#include "platform/linux/linux.h"

volatile int tracked_child_pid[MAX_TRACKED_CHILDREN];

int current_process_id() { return int(getpid()); }

int start_own_executable(const char* const* args, int count) {
  char* argv[16];
  if (count > 14) count = 14;
  argv[0] = const_cast<char*>("vorn");
  for (int i = 0; i < count; i++) argv[i + 1] = const_cast<char*>(args[i]);
  argv[count + 1] = nullptr;
  // The exec closes this pipe; a failed exec sends its errno through it
  // first, so that a child that never became the engine is not taken for one.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -errno;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return -error;
  }
  if (pid == 0) {
    close(report[0]);
    // A child never outlives the main process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    unpin_processor();  // the child picks its own processor from the full set
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      if (null_fd > 1) close(null_fd);
    }
    execv("/proc/self/exe", argv);
    const int error = errno;
    const ssize_t sent = write(report[1], &error, sizeof error);
    _exit(sent == ssize_t(sizeof error) ? 127 : 126);
  }
  close(report[1]);
  // Bounded: a child that takes longer than this to reach its exec is
  // counted as started (it still ends with us).
  int error = 0;
  pollfd waiting{report[0], POLLIN, 0};
  int ready;
  do ready = poll(&waiting, 1, 5000);
  while (ready < 0 && errno == EINTR);
  ssize_t got = 0;
  if (ready > 0) {
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
  }
  close(report[0]);
  if (got == ssize_t(sizeof error)) {
    wait_process(pid);  // it has written its errno and ends at once
    return error > 0 ? -error : -ENOEXEC;
  }
  return pid;
}

void kill_process(int pid) {
  if (pid > 0) kill(pid, SIGKILL);
}

int wait_process(int pid) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

bool process_alive(int pid) {
  if (pid <= 0) return false;
  // An ended child is left unreaped, so that its id cannot be given to
  // another process before we are done killing and waiting for it.
  siginfo_t info;
  info.si_pid = 0;
  if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == 0;
  return kill(pid, 0) == 0 || errno == EPERM;
}

namespace {
constexpr int MAX_NAMES = 16;
constexpr int NAME_SIZE = 64;
char region_names[MAX_NAMES][NAME_SIZE];
volatile sig_atomic_t cleaning = 0;

void end_tracked_children() {
  for (int i = 1; i < MAX_TRACKED_CHILDREN; i++) {
    int pid = tracked_child_pid[i];
    if (pid > 0) kill(pid, SIGKILL);
  }
}

void cleanup_at_exit() {
  end_tracked_children();
  remove_registered_regions();
}

void on_fatal_signal(int sig) {
  if (!cleaning) {
    cleaning = 1;
    end_tracked_children();
    remove_registered_regions();
  }
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

void register_region_name(const char* name) {
  for (auto& slot : region_names)
    if (strcmp(slot, name) == 0) return;
  for (auto& slot : region_names) {
    if (slot[0] == 0) {
      snprintf(slot, NAME_SIZE, "%s", name);
      return;
    }
  }
}

void unregister_region_name(const char* name) {
  for (auto& slot : region_names)
    if (strcmp(slot, name) == 0) slot[0] = 0;
}

uint64_t registered_regions_unbacked_bytes() {
  uint64_t total = 0;
  for (auto& slot : region_names) {
    if (slot[0] == 0) continue;
    char path[NAME_SIZE + 16];
    snprintf(path, sizeof path, "/dev/shm/%.*s", NAME_SIZE, slot);
    struct stat st;
    if (stat(path, &st) != 0) continue;
    const uint64_t size = uint64_t(st.st_size), backed = uint64_t(st.st_blocks) * 512;
    if (size > backed) total += size - backed;
  }
  return total;
}

void remove_registered_regions() {
  // Only unlink and a fixed table here: this also runs inside signal handlers.
  for (auto& slot : region_names) {
    if (slot[0] == 0) continue;
    char path[NAME_SIZE + 1];
    path[0] = '/';
    memcpy(path + 1, slot, NAME_SIZE);
    path[NAME_SIZE] = 0;
    shm_unlink(path);
    slot[0] = 0;
  }
}

void install_exit_cleanup() {
  atexit(cleanup_at_exit);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

int region_owner(const char* name) {
  if (strncmp(name, "VORN_", 5) != 0) return 0;
  const char* us = strrchr(name, '_');
  if (!us || us == name + 4 || us[1] == 0) return 0;
  int64_t pid = 0;
  for (const char* p = us + 1; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    pid = pid * 10 + (*p - '0');
    if (pid > 0x7FFFFFFF) return 0;
  }
  return int(pid);
}

void remove_stale_regions() {
  DIR* dir = opendir("/dev/shm");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    int pid = region_owner(e->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // owner still there
    char path[300];
    snprintf(path, sizeof path, "/%s", e->d_name);
    shm_unlink(path);
  }
  closedir(dir);
}
