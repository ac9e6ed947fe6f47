#pragma once

#include <cstdio>
#include <filesystem>

// Paths are UTF-8 throughout the program. These functions are the one place where such a path
// becomes the platform's own: UTF-16 on Windows, the bytes as they are elsewhere (a Linux file
// name need not be valid UTF-8). A path that is not UTF-8 names no file on Windows.

// `utf8Path` as a filesystem path; empty when the platform needs UTF-8 and the bytes are not.
// (FilesystemPath.cpp: apart from the rest, so that a program that only opens files links
// without std::filesystem, which costs a statically linked Windows program some 900 KB.)
std::filesystem::path pathFromUtf8(const char* utf8Path);

// std::fopen for a UTF-8 path; `mode` as std::fopen takes it ("rb", "wb"). Null on failure.
std::FILE* openFile(const char* utf8Path, const char* mode);

// Whether `utf8Path` names a regular file (following links).
bool isRegularFile(const char* utf8Path);
