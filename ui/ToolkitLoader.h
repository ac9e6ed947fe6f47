#pragma once

#include <cstddef>
#include <span>
#include <string>

// Where the player is linked without the toolkit's libraries (GTK, GDK, Pango, cairo), it calls
// their functions through slots that these functions fill when main reaches the toolkit, so
// that the dynamic loader does not map some seventy libraries before the sound starts.

// A function of a deferred library as the trampolines jump to it.
using ToolkitEntry = void (*)();

// The functions taken from one library: NAMES[i] goes into SLOTS[i].
struct DeferredLibrary {
    const char* soname;
    const char* const* names;
    ToolkitEntry* slots;
    std::size_t count;
};

// The libraries the player was linked without, in the order to load them (GTK's first); empty
// where it links them as usual. Generated with the trampolines.
extern const std::span<const DeferredLibrary> deferredToolkit;

// Loads SONAME with every symbol bound and visible to the libraries loaded after it (GTK's own
// modules find GTK that way) and fills SLOTS[i] with the function NAMES[i]. On failure returns
// false with ERROR naming the library or the function (the dynamic loader's words); slots
// already filled stay so. The library stays loaded.
bool loadSymbols(const char* soname, const char* const* names, ToolkitEntry* slots,
                 std::size_t count, std::string& error);

// loadSymbols for each library in turn; stops at the first failure.
bool loadToolkit(std::span<const DeferredLibrary> libraries, std::string& error);

// What every slot holds until its library is loaded: says so on stderr and aborts.
extern "C" [[noreturn]] void toolkitUsedBeforeLoading();
