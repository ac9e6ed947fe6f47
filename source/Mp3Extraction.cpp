#include "source/Mp3Extraction.h"

#include "source/ContainerTrailer.h"
#include "source/FileOpen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

ExtractResult extractMp3Region(const char* wrappedPath, const char* destinationPath) {
    std::FILE* source = openRegularFile(wrappedPath);
    if (!source) {
        return ExtractResult::SourceUnreadable;
    }
    ContainerTrailer trailer;
    if (!readContainerTrailer(source, trailer)) {
        std::fclose(source);
        return ExtractResult::NotWrapped;
    }
    std::fseek(source, long(trailer.mp3Offset), SEEK_SET);
    std::FILE* destination = openFile(destinationPath, "wb");
    if (!destination) {
        std::fclose(source);
        return ExtractResult::CannotCreate;
    }
    ExtractResult result = ExtractResult::Done;
    std::uint8_t chunk[kExtractChunkBytes];
    for (std::uint32_t start = 0; start < trailer.mp3Length; start += kExtractChunkBytes) {
        const std::size_t want =
            std::min<std::uint32_t>(kExtractChunkBytes, trailer.mp3Length - start);
        const std::size_t read = std::fread(chunk, 1, want, source);
        if (std::fwrite(chunk, 1, read, destination) != read) {
            result = ExtractResult::WriteFailed;
            break;
        }
        // A short read does not stop the copy, but at the end of the file nothing more can
        // come: a region claimed beyond the file ends there.
        if (read < want && std::feof(source)) {
            break;
        }
        if (trailer.mp3Length - start <= kExtractChunkBytes) {
            break; // the last chunk; also keeps `start` from wrapping near 4 GiB
        }
    }
    if (std::fclose(destination) != 0 && result == ExtractResult::Done) {
        result = ExtractResult::WriteFailed;
    }
    std::fclose(source);
    return result;
}
