#include "platform/shm.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/linux/linux.h"

// Whether the mapping that holds addr is really backed by huge pages: the
// kernel reports them per mapping in smaps. madvise alone only says the
// request was accepted.
static bool mapping_has_huge_pages(const void* addr) {
  FILE* f = fopen("/proc/self/smaps", "r");
  if (!f) return false;
  char line[256];
  bool inside = false, huge = false;
  uintptr_t want = uintptr_t(addr);
  while (fgets(line, sizeof line, f)) {
    uintptr_t lo, hi;
    if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " ", &lo, &hi) == 2 && strchr(line, '-') < strchr(line, ' ')) {
      if (inside) break;
      inside = lo <= want && want < hi;
      continue;
    }
    unsigned long kb;
    if (inside &&
        (sscanf(line, "ShmemPmdMapped: %lu kB", &kb) == 1 || sscanf(line, "FilePmdMapped: %lu kB", &kb) == 1 ||
         sscanf(line, "AnonHugePages: %lu kB", &kb) == 1) &&
        kb > 0)
      huge = true;
  }
  fclose(f);
  return huge;
}

static void slash_name(char* out, size_t size, const char* name) { snprintf(out, size, "/%s", name); }

bool shm_has_room(uint64_t bytes, uint64_t freed) {
  struct statvfs st;
  if (statvfs("/dev/shm", &st) != 0) return true;  // no way to tell: let the mapping decide
  const uint64_t avail = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
  const uint64_t pending = registered_regions_unbacked_bytes();
  return bytes <= avail + freed && pending <= avail + freed - bytes;
}

void* shm_create(const char* name, size_t size, bool huge_pages, bool* got_huge) {
  char path[128];
  slash_name(path, sizeof path, name);
  if (got_huge) *got_huge = false;
  shm_unlink(path);
  unregister_region_name(name);
  if (!shm_has_room(size, 0)) return nullptr;
  int fd = shm_open(path, O_CREAT | O_EXCL | O_RDWR, 0600);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(size)) != 0) {
    close(fd);
    shm_unlink(path);
    return nullptr;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    shm_unlink(path);
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  if (huge_pages && madvise(p, size, MADV_HUGEPAGE) == 0 && got_huge) {
    // Fault in the first page, so that smaps can tell whether it is a huge
    // page; a zero written over a zero changes nothing.
    *static_cast<volatile uint8_t*>(p) = 0;
    *got_huge = mapping_has_huge_pages(p);
  }
#endif
  register_region_name(name);  // removed again when the process ends
  return p;                    // ftruncate gives zero-filled pages
}

void* shm_open_existing(const char* name, size_t size) {
  char path[128];
  slash_name(path, sizeof path, name);
  int fd = shm_open(path, O_RDWR, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || size_t(st.st_size) < size) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return p == MAP_FAILED ? nullptr : p;
}

void shm_unmap(void* addr, size_t size) {
  if (addr) munmap(addr, size);
}

void shm_zero(void* addr, size_t size) {
  if (!addr || size == 0) return;
#ifdef MADV_REMOVE
  // Only whole pages can be handed back; the region starts on a page.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t whole = size / page * page;
  if (whole && madvise(addr, whole, MADV_REMOVE) == 0) {
    memset(static_cast<char*>(addr) + whole, 0, size - whole);
    return;
  }
#endif
  memset(addr, 0, size);
}

void shm_remove(const char* name) {
  char path[128];
  slash_name(path, sizeof path, name);
  shm_unlink(path);
  unregister_region_name(name);
}

void advise_huge_pages(void* addr, size_t size) {
#ifdef MADV_HUGEPAGE
  // Only whole huge pages inside the range can be had.
  constexpr uintptr_t HUGE = uintptr_t(2) << 20;
  const uintptr_t begin = (uintptr_t(addr) + HUGE - 1) & ~(HUGE - 1);
  const uintptr_t end = (uintptr_t(addr) + size) & ~(HUGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)addr;
  (void)size;
#endif
}

void* private_create(size_t size, bool huge_pages, bool* got_huge) {
  if (got_huge) *got_huge = false;
  if (size == 0) return nullptr;
  // Huge pages need 2 MB alignment: map 2 MB more and trim both ends.
  constexpr size_t HUGE = size_t(2) << 20;
  const size_t span = huge_pages ? size + HUGE : size;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  if (!huge_pages) return raw;
  const uintptr_t begin = (uintptr_t(raw) + HUGE - 1) & ~uintptr_t(HUGE - 1);
  const size_t head = begin - uintptr_t(raw);
  if (head) munmap(raw, head);
  if (span - head - size) munmap(reinterpret_cast<void*>(begin + size), span - head - size);
  void* p = reinterpret_cast<void*>(begin);
#ifdef MADV_HUGEPAGE
  if (madvise(p, size, MADV_HUGEPAGE) == 0 && got_huge) {
    *static_cast<volatile uint8_t*>(p) = 0;  // fault in the first page, to see what it is
    *got_huge = mapping_has_huge_pages(p);
  }
#endif
  return p;
}

void private_release(void* addr, size_t size) {
  if (addr) munmap(addr, size);
}

void private_prefault(void* addr, size_t size) {
  if (!addr || size == 0) return;
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 on; start and length in whole pages.
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = uintptr_t(addr) & ~(page - 1);
  const uintptr_t end = (uintptr_t(addr) + size + page - 1) & ~(page - 1);
  if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
  // Older kernels: a write to each page, of what it holds.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(addr);
  for (size_t i = 0; i < size; i += 4096) p[i] = p[i];
  p[size - 1] = p[size - 1];
}
