#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "platform/windows/internal.h"

volatile int tracked_child_pid[MAX_TRACKED_CHILDREN];

namespace {

// Process handles of the children we started, by id. Holding the handle
// also keeps the id from being given to another process.
struct Child {
  int pid;
  HANDLE handle;
};
Child children[MAX_TRACKED_CHILDREN];

Child* find(int pid) {
  if (pid <= 0) return nullptr;
  for (Child& c : children)
    if (c.pid == pid) return &c;
  return nullptr;
}

void end_tracked_children() {
  for (int i = 1; i < MAX_TRACKED_CHILDREN; i++)
    if (Child* c = find(tracked_child_pid[i])) TerminateProcess(c->handle, 0);
}

}  // namespace

int current_process_id() { return int(GetCurrentProcessId()); }

int start_own_executable(const char* const* args, int count) {
  char path[1024];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return -int(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
  // A leading blank: the program-name argument is empty, args begin at argv[1].
  char command[256];
  int used = 0;
  command[0] = 0;
  for (int i = 0; i < count; i++) {
    used += snprintf(command + used, sizeof command - size_t(used), " %s", args[i]);
    if (used >= int(sizeof command)) return -int(ERROR_INSUFFICIENT_BUFFER);
  }
  Child* slot = nullptr;
  for (Child& c : children)
    if (c.pid == 0) {
      slot = &c;
      break;
    }
  if (!slot) return -int(ERROR_TOO_MANY_OPEN_FILES);

  // Null standard handles: the child has no input or output.
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info;
  // Suspended until it has the full processor set: a child would inherit
  // the main process's pinning to one processor.
  if (!CreateProcessA(path, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &info))
    return -int(GetLastError());
  SetProcessAffinityMask(info.hProcess, DWORD_PTR(full_affinity_mask()));
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  slot->pid = int(info.dwProcessId);
  slot->handle = info.hProcess;
  return slot->pid;
}

void kill_process(int pid) {
  if (Child* c = find(pid)) TerminateProcess(c->handle, 0);
}

int wait_process(int pid) {
  Child* c = find(pid);
  if (!c) return -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(c->handle, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(c->handle, &code))
    code = DWORD(-1);
  CloseHandle(c->handle);
  c->pid = 0;
  c->handle = nullptr;
  return int(code);
}

bool process_alive(int pid) {
  if (pid <= 0) return false;
  if (Child* c = find(pid)) return WaitForSingleObject(c->handle, 0) == WAIT_TIMEOUT;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // exists, but not ours to see
  const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}

void install_exit_cleanup() {
  // The job's handle is never closed: when this process ends, however it
  // ends, the system closes it and kills every process in the job, that is
  // every child started from here on.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, GetCurrentProcess());
  }
  // A normal exit does not wait for that.
  atexit(end_tracked_children);
}

// Named mappings end with their last handle: nothing can be left behind.
void remove_stale_regions() {}
