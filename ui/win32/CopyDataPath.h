#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The path of a later start's WM_COPYDATA record (see HandOver.h), checked before anything uses
// it: `data` holds `byteCount` bytes (cbData) of UTF-16, little-endian, `declaredBytes` is the
// record's dwData. Standard C++, so that it is fuzzed on Linux too.
//
// The path, as UTF-8, only when the data is present, its byte count even and at most
// kMaxCopyDataPathUnits units, dwData equals it, the one zero unit is the last one, something
// precedes it, and every surrogate is paired (an unpaired one names no file UTF-8 can hold).
inline constexpr std::size_t kMaxCopyDataPathUnits = 32768;

std::optional<std::string> pathFromCopyData(const void* data, std::size_t byteCount,
                                            std::uintptr_t declaredBytes);
