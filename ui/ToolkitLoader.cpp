/*
 * Fills the toolkit's function slots at run time, library by library in the table's order, then
 * seals the slot table. The first failure ends the loading, with its text in the caller's `error`.
 */
#include "ui/ToolkitLoader.h"

#include "platform/library/ReadOnlyPages.h"
#include "platform/library/SharedLibrary.h"

#include <cstdio>
#include <cstdlib>

bool loadSymbols(const char* soname, const char* const* names, ToolkitEntry* slots,
                 std::size_t count, std::string& error) {
    // Global, so that what GTK loads itself (input methods, theme engines, pixbuf loaders)
    // binds to the same libraries as when the player linked them.
    void* library = loadSharedLibrary(soname, error);
    if (library == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        void* function = sharedLibraryFunction(library, names[i], error);
        if (function == nullptr) {
            return false;
        }
        slots[i] = reinterpret_cast<ToolkitEntry>(function);
    }
    return true;
}

bool loadToolkit(const DeferredToolkit& toolkit, std::string& error) {
    for (const DeferredLibrary& library : toolkit.libraries) {
        if (!loadSymbols(library.soname, library.names, library.slots, library.count, error)) {
            return false;
        }
    }
    // An empty table means that there are no slot pages to seal, as in the build that links the
    // toolkit directly.
    if (toolkit.slotTable.empty()) {
        return true;
    }
    // Comes after the last library, since filling a slot on a read-only page would crash the
    // process.
    if (!makePagesReadOnly(std::as_writable_bytes(toolkit.slotTable), error)) {
        error = "the toolkit's slot table cannot be made read-only: " + error;
        return false;
    }
    return true;
}

extern "C" void toolkitUsedBeforeLoading() {
    std::fputs("tunpak-player: the toolkit was used before it was loaded\n", stderr);
    // A trampoline's caller expects the real function's result, so control must not return to it.
    std::abort();
}
