#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

bool countingAllocations = false;
int allocations = 0;

} // namespace

void startCountingAllocations() {
    allocations = 0;
    countingAllocations = true;
}

int stopCountingAllocations() {
    countingAllocations = false;
    return allocations;
}

void* operator new(std::size_t size) {
    if (countingAllocations) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// GCC sees the replaced operator new's malloc only as "new" and takes the free below for a
// mismatch; the pair is this file's own and matches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
