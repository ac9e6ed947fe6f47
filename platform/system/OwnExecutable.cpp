#include "platform/system/OwnExecutable.h"

#include <climits>
#include <unistd.h>

std::string ownExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may be a cut path: refuse it rather than hand on a wrong name.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer)) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}
