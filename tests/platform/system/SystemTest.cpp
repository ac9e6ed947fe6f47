#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(OwnExecutable, NamesThisTestBinaryByItsFullPath) {
    const std::string path = ownExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("tunpak_system_tests"), std::string::npos) << path;
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
}

TEST(ThreadPriority, ARefusalLeavesTheThreadUsable) {
    // Unprivileged users are usually refused; either way the call returns and the thread runs on.
    raiseThreadPriority();
    SUCCEED();
}
