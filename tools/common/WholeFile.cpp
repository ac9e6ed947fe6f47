/*
 * Appends a file in 64 KB chunks until fread gives nothing; ferror then tells the end from a read
 * error, after which `out` keeps the partial bytes.
 */
#include "tools/common/WholeFile.h"

#include "source/FileOpen.h"

#include <cstdio>

bool readWholeFile(const std::string& utf8Path, std::vector<unsigned char>& out) {
    std::FILE* file = openFile(utf8Path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    out.clear();
    unsigned char chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
