#pragma once

#include <string>

// Shared libraries loaded at run time by soname, for good: nothing here unloads them.

// Loads SONAME with every symbol bound at once (a missing one fails here, not at its first call)
// and visible to the libraries loaded after it. Null on failure, with ERROR in the dynamic
// loader's words, which name the library.
void* loadSharedLibrary(const char* soname, std::string& error);

// The function NAME of LIBRARY (from loadSharedLibrary). Null when the library has none, with
// ERROR naming the function.
void* sharedLibraryFunction(void* library, const char* name, std::string& error);
