#pragma once

// The one pattern every fuzz target follows:
//
//   #include "fuzz/FuzzHarness.h"
//   void fuzzOne(fuzz::Bytes input) { ... parse `input`, fuzz::expect(...) what must hold ... }
//
// FuzzHarness.cpp supplies libFuzzer's entry point, which calls fuzzOne once per input, and the
// sanitizer defaults (stop at the first report, so every report is a crash the fuzzer keeps).
// The track source opens paths, so targets that need a file write their input to the process's
// one scratch file with fuzz::writeInputFile. Every target bounds its own work per input (frames,
// operations), so a slow input is a finding too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

using Bytes = std::span<const std::uint8_t>;

// Frames a target decodes from one input at most: enough to run through a fixture of a few
// hundred frames, few enough to keep a few hundred executions per second.
inline constexpr int kMaxFramesPerInput = 400;

// Writes `bytes` to this process's scratch file (one per process, removed at exit) and returns
// its path.
const char* writeInputFile(Bytes bytes);

// Stops the run with `what` when `condition` is false: the fuzzer keeps the input as a crash.
void expect(bool condition, const char* what);

// Little-endian reads, for inputs that carry numbers.
inline std::uint32_t readLittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Inputs that script operations: byte 0 = number of operations (at most a target's maximum are
// used), then kOperationBytes per operation (code, 32-bit little-endian argument), then a file.
// A trailer at the end of the input is the file's trailer, so wrapped files are driven too.
inline constexpr std::size_t kOperationBytes = 5;

struct OperationScript {
    struct Operation {
        std::uint8_t code;
        std::uint32_t argument;
    };
    std::size_t count = 0;
    Bytes operations; // count x kOperationBytes
    Bytes file;

    Operation at(std::size_t i) const {
        const std::uint8_t* op = operations.data() + i * kOperationBytes;
        return {op[0], readLittleEndian32(op + 1)};
    }
};

// Splits a non-empty input as above.
inline OperationScript splitOperationScript(Bytes input, std::size_t maxOperations) {
    OperationScript script;
    script.count =
        std::min({std::size_t(input[0]), maxOperations, (input.size() - 1) / kOperationBytes});
    script.operations = input.subspan(1, script.count * kOperationBytes);
    script.file = input.subspan(1 + script.count * kOperationBytes);
    return script;
}

} // namespace fuzz

// Defined by each target.
void fuzzOne(fuzz::Bytes input);
