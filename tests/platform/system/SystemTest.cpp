#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// The nice value of one thread; -1 is a valid value, so failure shows in errno.
int niceOf(pid_t thread) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    EXPECT_EQ(errno, 0) << "getpriority of thread " << thread;
    return nice;
}

} // namespace

TEST(OwnExecutable, NamesThisTestBinaryByItsFullPath) {
    const std::string path = ownExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("tunpak_system_tests"), std::string::npos) << path;
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
}

// Unprivileged users are usually refused; either way the call returns, says truly whether the
// calling thread gained priority, and touches no other thread. It runs on a thread of its own so
// that the rest of this binary keeps its priority.
TEST(ThreadPriority, RaisesOnlyTheCallingThreadAndSaysWhetherItDid) {
    const pid_t mainThread = currentThreadId();
    const int mainBefore = niceOf(mainThread);
    int before = 0;
    int after = 0;
    bool raised = false;
    std::thread caller([&] {
        const pid_t self = currentThreadId();
        before = niceOf(self);
        raised = raiseThreadPriority();
        after = niceOf(self);
    });
    caller.join();
    if (raised) {
        EXPECT_LT(after, 0) << "reported raised, yet not above the default priority";
        EXPECT_LE(after, before) << "reported raised, yet lower than before";
    } else {
        EXPECT_EQ(after, before) << "a refusal changed the thread's priority";
    }
    EXPECT_EQ(niceOf(mainThread), mainBefore) << "another thread's priority changed";
}
