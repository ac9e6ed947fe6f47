#pragma once

#include <cstddef>
#include <span>
#include <string>

// Makes PAGES read-only for the rest of the process. PAGES must be whole pages of the running
// system that nothing else shares (page-aligned start and length); anything else is refused with
// ERROR and nothing changes, so that no neighbour of theirs is made read-only too.
bool makePagesReadOnly(std::span<std::byte> pages, std::string& error);
