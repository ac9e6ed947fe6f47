#pragma once

// Writing the MP3 region of a wrapped player file back out as a plain file, byte for byte.
enum class ExtractResult {
    Done,
    SourceUnreadable, // the source cannot be opened: nothing to say to the user
    NotWrapped,       // a plain file: nothing to say to the user
    CannotCreate,     // "Could not create file: %s" with the destination path
    WriteFailed,      // "Write mp3 file error! Extract stoped!"; the copy stopped there
};

// Chunk size of the copy: a 2500-byte region is written as 1024, 1024 and 452 bytes.
inline constexpr int kExtractChunkBytes = 1024;

ExtractResult extractMp3Region(const char* wrappedPath, const char* destinationPath);
