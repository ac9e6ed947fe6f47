// Calls GLib through trampolines written by ui/toolkit-stubs.sh, as the player calls GTK: a
// variadic function with floating-point arguments (whose count travels in a register that a
// trampoline must leave alone) and functions whose slots lie apart. With "early" it calls one
// before loading, which must stop with the trap's message. Exits 0 when every result is right.
#include "ui/ToolkitLoader.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
char* g_strdup_printf(const char* format, ...);
char* g_strconcat(const char* first, ...);
unsigned g_str_hash(const void* text);
void g_free(void* memory);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "early") == 0) {
        g_free(nullptr);
        return 0;
    }
    std::string error;
    if (!loadToolkit(deferredToolkit, error)) {
        std::fprintf(stderr, "cannot load: %s\n", error.c_str());
        return 1;
    }
    int failures = 0;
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
