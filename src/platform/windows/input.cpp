#include <io.h>
#include <windows.h>

#include "platform/input.h"
#include "platform/input_source.h"

namespace {

HANDLE input_handle = INVALID_HANDLE_VALUE;
bool input_is_console = false;

// A pipe that PeekNamedPipe cannot look into (wine gives a Windows program
// started by a Linux one such a pipe) is read by a second thread into a
// queue of its own, so that a poll still never blocks. That thread touches
// nothing but the queue. Pipes made by Windows programs never need it.
struct Pump {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE changed;
  HANDLE from;
  char queue[1 << 16];
  int head, count;  // queued bytes are queue[head, head + count), wrapping
  bool closed;      // the read after the queued bytes meets the end
  bool running;
};
Pump pump;

DWORD WINAPI pump_main(void*) {
  static char chunk[4096];
  for (;;) {
    DWORD n = 0;
    const bool ok = ReadFile(pump.from, chunk, sizeof chunk, &n, nullptr) && n > 0;
    EnterCriticalSection(&pump.lock);
    for (DWORD done = 0; ok && done < n;) {
      while (pump.count == int(sizeof pump.queue)) SleepConditionVariableCS(&pump.changed, &pump.lock, INFINITE);
      pump.queue[(pump.head + pump.count++) % int(sizeof pump.queue)] = chunk[done++];
    }
    if (!ok) pump.closed = true;
    WakeAllConditionVariable(&pump.changed);
    LeaveCriticalSection(&pump.lock);
    if (!ok) return 0;
  }
}

void start_pump(HANDLE h) {
  InitializeCriticalSection(&pump.lock);
  InitializeConditionVariable(&pump.changed);
  pump.from = h;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, pump_main, nullptr, 0, nullptr);
  if (!thread) return;
  CloseHandle(thread);
  pump.running = true;
}

bool pumped() { return pump.running && pump.from == input_handle; }

int pump_read(char* dst, int room) {
  EnterCriticalSection(&pump.lock);
  while (pump.count == 0 && !pump.closed) SleepConditionVariableCS(&pump.changed, &pump.lock, INFINITE);
  int n = pump.count < room ? pump.count : room;
  for (int i = 0; i < n; i++) dst[i] = pump.queue[(pump.head + i) % int(sizeof pump.queue)];
  pump.head = (pump.head + n) % int(sizeof pump.queue);
  pump.count -= n;
  WakeAllConditionVariable(&pump.changed);
  LeaveCriticalSection(&pump.lock);
  return n;
}

SourceState pump_state() {
  EnterCriticalSection(&pump.lock);
  const SourceState s = pump.count > 0 ? SOURCE_DATA : pump.closed ? SOURCE_CLOSED : SOURCE_EMPTY;
  LeaveCriticalSection(&pump.lock);
  return s;
}

HANDLE handle_of(int fd) {
  intptr_t h = _get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

HANDLE current() {
  if (input_handle == INVALID_HANDLE_VALUE) source_use_fd(0);
  return input_handle;
}

// A console in line mode returns from a read only after Enter, so a line
// is waiting when an Enter key press is among the pending events (not when
// there is more than one event: a single key press is two).
SourceState console_state(HANDLE h) {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(h, &count)) return SOURCE_CLOSED;
  if (count == 0) return SOURCE_EMPTY;
  static INPUT_RECORD records[4096];
  DWORD seen = 0;
  if (!PeekConsoleInputA(h, records, sizeof records / sizeof records[0], &seen)) return SOURCE_CLOSED;
  for (DWORD i = 0; i < seen; i++) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && r.Event.KeyEvent.uChar.AsciiChar == '\r')
      return SOURCE_DATA;
  }
  // More events than we can look at: someone is typing; let the read wait for the line.
  return count > seen ? SOURCE_DATA : SOURCE_EMPTY;
}

}  // namespace

int source_read(char* dst, int room) {
  if (pumped()) return pump_read(dst, room);
  DWORD n = 0;
  if (!ReadFile(current(), dst, DWORD(room), &n, nullptr)) return 0;  // a closed pipe ends the input
  return int(n);
}

SourceState source_state() {
  HANDLE h = current();
  if (pumped()) return pump_state();
  if (input_is_console) return console_state(h);
  // PeekNamedPipe sees only the pipe's buffer; the line buffer above keeps
  // what was read. It fails on a closed pipe, and on a file, which cannot
  // block: the next read meets the end or the data.
  DWORD available = 0;
  if (PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return available > 0 ? SOURCE_DATA : SOURCE_EMPTY;
  const DWORD error = GetLastError();
  if (error != ERROR_BROKEN_PIPE && GetFileType(h) == FILE_TYPE_PIPE && !pump.running) {
    start_pump(h);
    if (pumped()) return pump_state();
  }
  return SOURCE_CLOSED;
}

void source_use_fd(int fd) {
  input_handle = handle_of(fd);
  DWORD mode = 0;
  input_is_console = GetConsoleMode(input_handle, &mode) != 0;
}

int setup_standard_input() {
  source_use_fd(0);
  if (!input_is_console) return 0;
  DWORD mode = 0;
  GetConsoleMode(input_handle, &mode);
  SetConsoleMode(input_handle, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  FlushConsoleInputBuffer(input_handle);
  return 1;
}
