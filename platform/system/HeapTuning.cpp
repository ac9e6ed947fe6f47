/*
 * glibc malloc settings; with another C library both functions do nothing.
 */
#include "platform/system/HeapTuning.h"

#include <malloc.h>

void useOneHeapArena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void releaseFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
