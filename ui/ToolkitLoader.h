#pragma once

#include <cstddef>
#include <span>
#include <string>

// Where the player is linked without the toolkit's libraries (GTK, GDK, Pango, cairo), it calls
// their functions through slots that these functions fill when main reaches the toolkit, so
// that the dynamic loader does not map some seventy libraries before the sound starts. Once
// filled, the slots are made read-only: the process parses files from anyone, and a table of
// jump targets at a fixed address must not stay writable.
//
// A toolkit function named in our code is our trampoline, not the library's function: its
// address (G_CALLBACK(gtk_true), &gtk_widget_destroy) is our stub's. Calling through it works
// wherever it goes, but it never equals the address GTK holds or hands back for the same
// function, so comparing the two, or giving it where GTK compares function pointers (removing a
// handler that GTK connected itself by its function, say), finds no match. Where the library's
// own address is needed, ask the library for it (sharedLibraryFunction) rather than naming it.

// A function of a deferred library as the trampolines jump to it.
using ToolkitEntry = void (*)();

// The functions taken from one library: NAMES[i] goes into SLOTS[i].
struct DeferredLibrary {
    const char* soname;
    const char* const* names;
    ToolkitEntry* slots;
    std::size_t count;
};

// The trampolines' slots lie on pages of their own, so that making them read-only touches
// nothing else: the table starts on a page and fills whole pages (x86-64 pages are 4 KiB, the
// only place with trampolines; the running system's size is checked when they are sealed).
inline constexpr std::size_t toolkitSlotPageBytes = 4096;

// COUNT slots rounded up to whole pages.
constexpr std::size_t toolkitSlotTableSize(std::size_t count) {
    constexpr std::size_t perPage = toolkitSlotPageBytes / sizeof(ToolkitEntry);
    return (count + perPage - 1) / perPage * perPage;
}

// The libraries the player was linked without, in the order to load them (GTK's first), and
// the page-aligned table that holds every library's slots. Both empty where it links them as
// usual. Generated with the trampolines.
struct DeferredToolkit {
    std::span<const DeferredLibrary> libraries;
    std::span<ToolkitEntry> slotTable;
};
extern const DeferredToolkit deferredToolkit;

// Loads SONAME with every symbol bound and visible to the libraries loaded after it (GTK's own
// modules find GTK that way) and fills SLOTS[i] with the function NAMES[i]. On failure returns
// false with ERROR naming the library or the function (the dynamic loader's words); slots
// already filled stay so. The library stays loaded.
bool loadSymbols(const char* soname, const char* const* names, ToolkitEntry* slots,
                 std::size_t count, std::string& error);

// loadSymbols for each library in turn, stopping at the first failure; then, with every slot
// filled, makes the slot table read-only for good (a table that is not whole pages of its own
// is refused with ERROR and left writable).
bool loadToolkit(const DeferredToolkit& toolkit, std::string& error);

// What every slot holds until its library is loaded: says so on stderr and aborts.
extern "C" [[noreturn]] void toolkitUsedBeforeLoading();
