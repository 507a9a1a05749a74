#include "platform/shm.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

// The mappings of this process: a mapping's name lives only as long as a
// handle to it, so each handle is kept until its name is removed or its
// view unmapped.
struct Region {
  char name[64];
  HANDLE mapping;
  void* view;
};
Region regions[32];

Region* free_region() {
  for (Region& r : regions)
    if (!r.mapping && !r.view) return &r;
  return nullptr;
}

void remember(Region* r, const char* name, HANDLE mapping, void* view) {
  snprintf(r->name, sizeof r->name, "%s", name);
  r->mapping = mapping;
  r->view = view;
}

using GetLargePageMinimumFn = SIZE_T(WINAPI*)();

// Large-page size, 0 when the system has none. Looked up at run time.
size_t large_page_minimum() {
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  auto fn = kernel ? reinterpret_cast<GetLargePageMinimumFn>(
                         reinterpret_cast<void*>(GetProcAddress(kernel, "GetLargePageMinimum")))
                   : nullptr;
  return fn ? size_t(fn()) : 0;
}

// Large pages need the "Lock pages in memory" right, enabled in the token
// once. Whether the account holds it shows in AdjustTokenPrivileges' error
// code; without it no large-page mapping is tried (wine would make one and
// call it large).
bool lock_memory_privilege() {
  static int held = -1;
  if (held >= 0) return held == 1;
  held = 0;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp;
  memset(&tp, 0, sizeof tp);
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &tp.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS)
    held = 1;
  CloseHandle(token);
  return held == 1;
}

// A new, zero-filled mapping backed by the paging file; null when the name
// exists already (it would not be zero-filled) or the system refuses.
HANDLE create_mapping(const char* name, uint64_t size, DWORD protect) {
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, DWORD(size >> 32), DWORD(size), name);
  if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

void* map_whole(HANDLE h, DWORD extra, size_t size) {
  return MapViewOfFile(h, FILE_MAP_ALL_ACCESS | extra, 0, 0, size);
}

}  // namespace

bool shm_has_room(uint64_t bytes, uint64_t freed) {
  // A paging-file mapping is charged in full when it is created, so a
  // mapping that cannot be had fails there and then.
  return true;
}

void* shm_create(const char* name, size_t size, bool huge_pages, bool* got_huge) {
  if (got_huge) *got_huge = false;
  shm_remove(name);  // our own older mapping of the name goes first
  Region* r = free_region();
  if (!r || size == 0) return nullptr;
  if (huge_pages) {
    const size_t page = large_page_minimum();
    if (page != 0 && lock_memory_privilege()) {
      const uint64_t rounded = (uint64_t(size) + page - 1) / page * page;
      if (HANDLE h = create_mapping(name, rounded, PAGE_READWRITE | SEC_COMMIT | SEC_LARGE_PAGES)) {
        void* p = map_whole(h, FILE_MAP_LARGE_PAGES, 0);
        if (!p) p = map_whole(h, 0, 0);  // systems before FILE_MAP_LARGE_PAGES
        if (p) {
          remember(r, name, h, p);
          if (got_huge) *got_huge = true;
          return p;
        }
        CloseHandle(h);
      }
    }
  }
  HANDLE h = create_mapping(name, size, PAGE_READWRITE);
  if (!h) return nullptr;
  void* p = map_whole(h, 0, size);
  if (!p) {
    CloseHandle(h);
    return nullptr;
  }
  remember(r, name, h, p);
  return p;  // the system gives zero-filled pages
}

void* shm_open_existing(const char* name, size_t size) {
  Region* r = free_region();
  if (!r) return nullptr;
  HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (!h) return nullptr;
  // The whole mapping: one made of large pages can only be mapped in whole pages.
  void* p = map_whole(h, 0, 0);
  if (!p) p = map_whole(h, FILE_MAP_LARGE_PAGES, 0);
  MEMORY_BASIC_INFORMATION info;
  if (p && (VirtualQuery(p, &info, sizeof info) == 0 || info.RegionSize < size)) {
    UnmapViewOfFile(p);
    p = nullptr;
  }
  if (!p) {
    CloseHandle(h);
    return nullptr;
  }
  remember(r, name, h, p);
  return p;
}

void shm_unmap(void* addr, size_t size) {
  if (!addr) return;
  UnmapViewOfFile(addr);
  for (Region& r : regions) {
    if (r.view != addr) continue;
    if (r.mapping) CloseHandle(r.mapping);
    r = Region{};
  }
}

void shm_zero(void* addr, size_t size) {
  // A view of a shared mapping cannot hand its pages back and stay shared:
  // zeros are written.
  if (addr) memset(addr, 0, size);
}

void shm_remove(const char* name) {
  // The name goes with the handle; a view stays valid until it is unmapped.
  for (Region& r : regions) {
    if (!r.mapping || strcmp(r.name, name) != 0) continue;
    CloseHandle(r.mapping);
    r.mapping = nullptr;
  }
}

// Windows gives large pages only to memory allocated with them, never to a
// range that exists already: the hint has nothing to ask for.
void advise_huge_pages(void*, size_t) {}

void* private_create(size_t size, bool huge_pages, bool* got_huge) {
  if (got_huge) *got_huge = false;
  if (size == 0) return nullptr;
  if (huge_pages) {
    const size_t page = large_page_minimum();
    if (page != 0 && lock_memory_privilege()) {
      const size_t rounded = (size + page - 1) / page * page;
      if (void* p = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE)) {
        if (got_huge) *got_huge = true;
        return p;
      }
    }
  }
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);  // zero-filled
}

void private_release(void* addr, size_t) {
  if (addr) VirtualFree(addr, 0, MEM_RELEASE);
}

void private_prefault(void* addr, size_t size) {
  // A write to each page, of what it holds.
  if (!addr) return;
  volatile unsigned char* p = static_cast<volatile unsigned char*>(addr);
  for (size_t i = 0; i < size; i += 4096) p[i] = p[i];
  if (size) p[size - 1] = p[size - 1];
}
