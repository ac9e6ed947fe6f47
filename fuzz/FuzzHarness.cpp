/*
 * Runs one fuzz target under libFuzzer: the entry point wraps each input in a span, without
 * copying, and hands it to fuzzOne. Targets that need a path call writeInputFile, which overwrites
 * the same file each time, so a path shows only the latest input. A false condition in expect
 * aborts the process.
 */
#include "fuzz/FuzzHarness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzz {
namespace {

// The scratch file lives in memory when the system has a RAM file system.
std::string scratchPath() {
    std::error_code error;
    std::filesystem::path dir = "/dev/shm";
    if (!std::filesystem::is_directory(dir, error)) {
        dir = std::filesystem::temp_directory_path(error);
    }
    // The process id keeps fuzzers running in parallel from overwriting each other's input.
    return (dir / ("tunpak-fuzz-" + std::to_string(::getpid()) + ".bin")).string();
}

struct ScratchFile {
    std::string path = scratchPath();
    ~ScratchFile() { std::remove(path.c_str()); }
};

ScratchFile& scratch() {
    // Created on first use and destroyed at normal exit; abort() runs no destructors, so a failed
    // check leaves the file behind.
    static ScratchFile file;
    return file;
}

} // namespace

const char* writeInputFile(Bytes bytes) {
    const std::string& path = scratch().path;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    expect(out != nullptr, "cannot create the scratch file");
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    std::fclose(out);
    expect(written, "cannot write the scratch file");
    return path.c_str();
}

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz

extern "C" {

// Undefined behaviour counts as a crash; leaks are checked too.
const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1";
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzOne(fuzz::Bytes(data, size));
    return 0;
}
}
