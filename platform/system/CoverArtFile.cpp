/*
 * Keeps the current track's cover as a file. show() removes the previous file, then writes the new
 * bytes under a name made from the process id and a serial number. shownKey and shownPath are set
 * only after a complete write, so clear() and the destructor act on a finished file or on none.
 */
#include "platform/system/CoverArtFile.h"

#include "platform/instance/InstanceDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The file name's extension for the picture's MIME type: a fixed list, never the tag's text.
const char* extensionFor(const std::string& mimeType) {
    if (mimeType == "image/jpeg") {
        return "jpg";
    }
    if (mimeType == "image/png") {
        return "png";
    }
    if (mimeType == "image/gif") {
        return "gif";
    }
    if (mimeType == "image/webp") {
        return "webp";
    }
    if (mimeType == "image/bmp") {
        return "bmp";
    }
    return "img";
}

// Writes `bytes` to a new file at `path` (never through a link or over another file).
bool writeNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write() may take fewer bytes than asked: if the first call takes 4096 of 10000, the next
        // starts at offset 4096 with 5904 left.
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += std::size_t(n);
    }
    // close() can report a write error that came late, so its failure counts too, and the
    // incomplete file is removed.
    const bool closed = close(fd) == 0;
    if (written != bytes.size() || !closed) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace

CoverArtFile::~CoverArtFile() {
    clear();
}

std::string CoverArtFile::directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Unset, empty and relative values all mean no folder; a relative one would depend on the
    // working directory.
    if (runtime == nullptr || *runtime != '/') {
        return {};
    }
    const std::string folder = std::string(runtime) + "/tunpak-player";
    return ensurePrivateDirectory(folder) ? folder : std::string();
}

const std::string& CoverArtFile::show(const std::string& key, std::span<const std::uint8_t> bytes,
                                      const std::string& mimeType) {
    if (bytes.empty()) {
        clear();
        return shownPath;
    }
    // The path is checked as well as the key: after clear() or a failed write it is empty, so the
    // same track is written again.
    if (key == shownKey && !shownPath.empty()) {
        return shownPath;
    }
    clear();
    const std::string folder = directory();
    if (folder.empty()) {
        return shownPath;
    }
    // The serial rises with each attempt, so a new cover gets a new path: "cover-4711-1.jpg", then
    // "cover-4711-2.png".
    const std::string path = folder + "/cover-" + std::to_string(getpid()) + "-" +
                             std::to_string(++serial) + "." + extensionFor(mimeType);
    unlink(path.c_str()); // a file a crashed player of the same id left
    if (writeNewFile(path, bytes)) {
        shownKey = key;
        shownPath = path;
    }
    return shownPath;
}

void CoverArtFile::clear() {
    if (!shownPath.empty()) {
        unlink(shownPath.c_str());
    }
    shownPath.clear();
    shownKey.clear();
}
