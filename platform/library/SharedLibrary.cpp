#include "platform/library/SharedLibrary.h"

#include <dlfcn.h>

void* loadSharedLibrary(const char* soname, std::string& error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : std::string(soname) + ": cannot be loaded";
    }
    return library;
}

void* sharedLibraryFunction(void* library, const char* name, std::string& error) {
    dlerror();
    void* function = dlsym(library, name);
    if (function == nullptr) {
        // Null with no error would be a symbol whose value is zero: no function either.
        const char* reason = dlerror();
        error = reason != nullptr ? std::string(reason) : std::string(name) + " is null";
    }
    return function;
}
