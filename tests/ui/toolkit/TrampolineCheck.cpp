// Calls GLib through trampolines written by ui/toolkit-stubs.sh, as the player calls GTK: a
// variadic function with floating-point arguments (whose count travels in a register that a
// trampoline must leave alone) and functions whose slots lie apart. The slot table is writable
// until the load and read-only after it: a write into it faults. With "early" it calls one
// before loading, which must stop with the trap's message. Exits 0 when every result is right.
#include "ui/ToolkitLoader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

extern "C" {
char* g_strdup_printf(const char* format, ...);
char* g_strconcat(const char* first, ...);
unsigned g_str_hash(const void* text);
void g_free(void* memory);
}

namespace {

// The permissions ("rw-p") of the mapping that holds ADDRESS, from /proc/self/maps.
std::string permissionsAt(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::string permissions;
    std::string rest;
    while (maps >> std::hex >> start >> dash >> end >> permissions && std::getline(maps, rest)) {
        if (start <= wanted && wanted < end) {
            return permissions;
        }
    }
    return "unmapped";
}

// Whether a child that writes into SLOT is killed by SIGSEGV.
bool writeFaults(ToolkitEntry& slot) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        *static_cast<volatile ToolkitEntry*>(&slot) = nullptr;
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGSEGV;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "early") == 0) {
        g_free(nullptr);
        return 0;
    }
    int failures = 0;
    const std::span<ToolkitEntry> table = deferredToolkit.slotTable;
    if (table.empty() || permissionsAt(table.data()).substr(0, 2) != "rw" ||
        writeFaults(table.front())) {
        std::fprintf(stderr, "the slot table is not writable before the load (%s)\n",
                     table.empty() ? "none" : permissionsAt(table.data()).c_str());
        ++failures;
    }
    std::string error;
    if (!loadToolkit(deferredToolkit, error)) {
        std::fprintf(stderr, "cannot load: %s\n", error.c_str());
        return 1;
    }
    for (ToolkitEntry* slot : {&table.front(), &table.back()}) {
        const std::string permissions = permissionsAt(slot);
        if (permissions.substr(0, 3) != "r--" || !writeFaults(*slot)) {
            std::fprintf(stderr, "slot %td is still writable after the load (%s)\n",
                         slot - table.data(), permissions.c_str());
            ++failures;
        }
    }
    char* printed = g_strdup_printf("%d %s %.2f %.1f %g", 7, "seven", 2.25, -0.5, 1e10);
    if (std::strcmp(printed, "7 seven 2.25 -0.5 1e+10") != 0) {
        std::fprintf(stderr, "g_strdup_printf gave \"%s\"\n", printed);
        ++failures;
    }
    g_free(printed);
    char* joined = g_strconcat("tun", "pak", "-", "player", nullptr);
    if (std::strcmp(joined, "tunpak-player") != 0) {
        std::fprintf(stderr, "g_strconcat gave \"%s\"\n", joined);
        ++failures;
    }
    g_free(joined);
    // GLib's string hash is djb2: h = h * 33 + c from 5381.
    unsigned expected = 5381;
    for (const char* c = "abc"; *c != '\0'; ++c) {
        expected = expected * 33 + static_cast<unsigned char>(*c);
    }
    if (g_str_hash("abc") != expected) {
        std::fprintf(stderr, "g_str_hash gave %u, not %u\n", g_str_hash("abc"), expected);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
