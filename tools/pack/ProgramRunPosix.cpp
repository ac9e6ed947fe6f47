/*
 * Starts a program with posix_spawnp and waits for it to end, and makes uniquely named temporary
 * files with mkstemp. Both report failure through `error`.
 */
#include "tools/pack/ProgramRun.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

RunResult runProgram(const std::vector<std::string>& arguments, std::string& error) {
    // argv points into these strings, so they must stay unchanged until the spawn. `arguments`
    // needs at least the program's name.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // The spawn returns its error number; errno is not the place to look.
    if (spawned != 0) {
        error = "cannot run " + arguments[0] + ": " + std::strerror(spawned);
        return RunResult::NotFound;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled by this process can interrupt the wait; the child is still running, so
        // wait again.
        if (errno != EINTR) {
            error = "lost " + arguments[0] + ": " + std::strerror(errno);
            return RunResult::Failed;
        }
    }
    // A child killed by a signal has no exit status and counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = arguments[0] + " failed";
        return RunResult::Failed;
    }
    return RunResult::Ok;
}

std::string makeTemporaryFile(std::string& error) {
    std::error_code ignored;
    std::string temp =
        (std::filesystem::temp_directory_path(ignored) / "tunpak-pack-XXXXXX").string();
    // mkstemp replaces the X's in place, so `temp` then names the file; the caller has to remove
    // it.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a temporary file: " + std::string(std::strerror(errno));
        return {};
    }
    ::close(fd);
    return temp;
}
