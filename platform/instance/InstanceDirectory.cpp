/*
 * Picks the directory for the lock and the socket and returns it only once ensurePrivateDirectory
 * has accepted it. The first candidate that is set is final: if it is refused, the result is empty
 * and no later one is tried. Callers must check for that before building paths, as an empty
 * directory would give "/instance.lock".
 */
#include "platform/instance/InstanceDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kOthersAccess = 0077;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

bool ensurePrivateDirectory(const std::string& directory) {
    if (directory.empty()) {
        return false;
    }
    // An existing entry of whatever kind passes here; the checks below decide whether it can be
    // used.
    if (mkdir(directory.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat: a symbolic link planted in a shared folder must not redirect the socket.
    if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        return false;
    }
    // Mode 0755, for example, leaves 0055 after the mask and is tightened to 0700.
    if ((info.st_mode & kOthersAccess) != 0 && chmod(directory.c_str(), kPrivateMode) != 0) {
        return false;
    }
    return true;
}

std::string instanceDirectory() {
    std::string directory = environment(kInstanceDirVariable);
    if (directory.empty()) {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        directory = !runtime.empty() ? runtime + "/tunpak-player"
                                     : "/tmp/tunpak-player-" + std::to_string(getuid());
    }
    return ensurePrivateDirectory(directory) ? directory : std::string();
}

std::string instanceLockPath(const std::string& directory) {
    return directory + "/instance.lock";
}

std::string instanceSocketPath(const std::string& directory) {
    return directory + "/instance.socket";
}
