/*
 * Checks that a span covers whole pages, then drops write access to it with one mprotect call;
 * either failure leaves its message in `error`.
 */
#include "platform/library/ReadOnlyPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

bool makePagesReadOnly(std::span<std::byte> pages, std::string& error) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<std::uintptr_t>(pages.data());
    // mprotect rounds a length up to whole pages: 5000 bytes on 4096-byte pages would lock 8192,
    // hence the check on the length as well as the start.
    if (pageSize <= 0 || pages.empty() || start % static_cast<std::uintptr_t>(pageSize) != 0 ||
        pages.size() % static_cast<std::size_t>(pageSize) != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%zu bytes at %p are not whole pages of %ld bytes",
                      pages.size(), static_cast<void*>(pages.data()), pageSize);
        error = text;
        return false;
    }
    if (mprotect(pages.data(), pages.size(), PROT_READ) != 0) {
        error = std::string("mprotect: ") + std::strerror(errno);
        return false;
    }
    return true;
}
