// Atomic operations on plain words of shared records (the records live in
// shared memory and stay trivially copyable, so no std::atomic members).
#pragma once

#include <cstdint>

inline void cpu_pause() { __builtin_ia32_pause(); }

template <typename T> inline T atomic_load(const T* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
template <typename T> inline T atomic_exchange(T* p, T v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
template <typename T> inline T atomic_or(T* p, T bits) { return __atomic_fetch_or(p, bits, __ATOMIC_SEQ_CST); }
template <typename T> inline T atomic_and(T* p, T bits) { return __atomic_fetch_and(p, bits, __ATOMIC_SEQ_CST); }
template <typename T> inline T atomic_add(T* p, T v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }

// Clears the bits and tells whether any of them was set.
template <typename T> inline bool atomic_test_and_clear(T* p, T bits) {
  return (__atomic_fetch_and(p, T(~bits), __ATOMIC_SEQ_CST) & bits) != 0;
}

// Spin lock word: 0 free, 1 held.
inline bool spin_try_lock(int32_t* lock) {
  int32_t expected = 0;
  return __atomic_compare_exchange_n(lock, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}
inline void spin_lock(int32_t* lock) {
  while (!spin_try_lock(lock)) cpu_pause();
}
inline void spin_unlock(int32_t* lock) { __atomic_exchange_n(lock, 0, __ATOMIC_RELEASE); }
