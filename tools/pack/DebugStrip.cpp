#include "tools/pack/DebugStrip.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs objcopy with these arguments, no shell between: paths reach it unchanged.
bool runObjcopy(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "objcopy");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "objcopy", nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        error = std::string("cannot run objcopy (binutils): ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("lost objcopy: ") + std::strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "objcopy --strip-debug failed";
        return false;
    }
    return true;
}

} // namespace

bool readWithoutDebugSections(const std::string& path, std::vector<unsigned char>& out,
                              std::string& error) {
    std::error_code ignored;
    std::string temp =
        (std::filesystem::temp_directory_path(ignored) / "tunpak-pack-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a temporary file: " + std::string(std::strerror(errno));
        return false;
    }
    ::close(fd);
    // A name starting with '-' would read as an option.
    const std::string input = path.rfind('-', 0) == 0 ? "./" + path : path;
    bool done = runObjcopy({"--strip-debug", input, temp}, error);
    if (done) {
        std::ifstream in(temp, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        done = !in.bad() && !out.empty();
        if (!done) {
            error = "cannot read objcopy's output " + temp;
        }
    }
    std::filesystem::remove(temp, ignored);
    if (!done) {
        error = "cannot take the debug sections out of " + path + " (" + error +
                "); --keep-debug packs it as it is";
    }
    return done;
}
