#include "platform/clock.h"

#include <windows.h>

// The performance counter: monotonic, 64-bit and finer than the tick count's
// 10 to 16 ms steps, which short move times and sleeps would notice.
int64_t now_ms() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const int64_t f = frequency.QuadPart;
  return c.QuadPart / f * 1000 + c.QuadPart % f * 1000 / f;
}

void sleep_ms(int ms) { Sleep(DWORD(ms)); }
