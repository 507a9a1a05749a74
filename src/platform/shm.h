// Named shared memory regions (Linux: POSIX shm_open and mmap; Windows:
// mappings backed by the paging file). Names are given without a leading
// '/', e.g. "VORN_MAGIC_1234".
#pragma once

#include <cstddef>
#include <cstdint>

// Builds "VORN_<kind>_<owner_id>" into buf.
void shm_name(char* buf, size_t size, const char* kind, int owner);

// Creates (or replaces) a zero-filled region of the given size and maps it
// whole, read-write. Returns nullptr on failure. With huge_pages, asks for
// large pages (Linux: transparent huge pages; Windows: a large-page mapping,
// its size rounded up to whole large pages, which needs the "Lock pages in
// memory" right); *got_huge (when not null) tells whether the mapping has them.
void* shm_create(const char* name, size_t size, bool huge_pages = false, bool* got_huge = nullptr);

// Whether the shared-memory file system can still hold a new region of
// `bytes`, counting `freed` bytes that are released before it is created and
// the pages our own regions have not been given yet. A region it cannot hold
// would fault on a later write instead of failing at its creation (Linux;
// Windows charges a mapping in full when it is made, so there it fails then).
bool shm_has_room(uint64_t bytes, uint64_t freed);

// Opens an existing region by name and maps `size` bytes of it read-write.
// Returns nullptr when it does not exist or cannot be mapped.
void* shm_open_existing(const char* name, size_t size);

void shm_unmap(void* addr, size_t size);

// Zeroes `size` bytes of a mapping made by shm_create or shm_open_existing,
// for every process that maps the region: on Linux the pages are handed back
// to the system, so they cost nothing until written again (a large table
// clears in a moment instead of being written over). Falls back to writing
// zeros, as on Windows.
void shm_zero(void* addr, size_t size);

// Asks the kernel to back the whole 2 MB pages inside a private range with
// transparent huge pages (fewer TLB misses on large tables probed at random).
// A hint only (Linux; Windows has no such hint).
void advise_huge_pages(void* addr, size_t size);

// A zero-filled region that only this process maps, for a table that no
// other process opens. With huge_pages it asks for huge pages (Linux:
// transparent huge pages, the region aligned to 2 MB; Windows: large pages,
// which need the "Lock pages in memory" right) and *got_huge (when not null)
// tells whether it has them. Many systems give huge pages to private memory
// but not to shared memory. Returns nullptr on failure.
void* private_create(size_t size, bool huge_pages = false, bool* got_huge = nullptr);
void private_release(void* addr, size_t size);

// Zeroes `size` bytes of a region made by private_create; its pages stay.
void private_zero(void* addr, size_t size);

// Has the system hand over the pages of `size` bytes of such a region (or
// of any memory private to this process) now, contents kept, so that a later
// first write does not stop for the fault and the zeroing of the page (on a
// huge page, 2 MB at a time).
void private_prefault(void* addr, size_t size);

// One step of that, for doing it between other work: prefaults the next
// 2 MB after the first `done` bytes and returns the bytes done now (`size`
// when nothing is left).
size_t private_prefault_next(void* addr, size_t size, size_t done);

// Removes the name (mappings stay valid until unmapped). Windows: the name
// goes with this process's handle, once no other process holds one.
void shm_remove(const char* name);
