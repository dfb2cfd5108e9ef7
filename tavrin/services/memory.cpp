#include "services/memory.h"

// Any C library header says which library it is; the check below needs that.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin {

namespace {

#if defined(__GLIBC__)
// Blocks from this size up are mapped on their own. The allocator's own
// default starts at 128 KiB but rises with every large block freed, up to
// 32 MiB, after which the texts and pages of a large document stay inside
// the heap, where freeing them gives nothing back.
constexpr int own_mapping_bytes = 256 * 1024;
#endif

} // namespace

void tune_allocator() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, own_mapping_bytes);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tavrin
