/*
 * Checks the private directory the player instances share and the lock that lets one of them hold
 * it at a time. Every test works in a fresh temporary directory, removed afterwards. The directory
 * tests look at the permission bits and at what is refused; the lock tests compete for one lock
 * file, within a process and across a fork.
 */
#include "platform/instance/InstanceLock.h"
#include "platform/instance/InstanceDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class InstanceDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/tunpak-instance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static mode_t modeOf(const std::string& path) {
        // lstat describes a symbolic link itself instead of following it.
        struct stat info {};
        lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    }
    std::string root;
};

} // namespace

TEST_F(InstanceDirectoryTest, CreatesAPrivateDirectoryAndTightensAnOpenOne) {
    const std::string fresh = root + "/fresh";
    ASSERT_TRUE(ensurePrivateDirectory(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);

    const std::string open = root + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so chmod is needed to make the directory really open
    // to all.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ASSERT_TRUE(ensurePrivateDirectory(open));
    EXPECT_EQ(modeOf(open), 0700u);
}

TEST_F(InstanceDirectoryTest, RefusesASymbolicLinkAndAFile) {
    const std::string target = root + "/target";
    const std::string link = root + "/link";
    ASSERT_TRUE(ensurePrivateDirectory(target));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(ensurePrivateDirectory(link));

    const std::string file = root + "/file";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(ensurePrivateDirectory(file));
    EXPECT_FALSE(ensurePrivateDirectory(""));
}

TEST_F(InstanceDirectoryTest, TheEnvironmentOverrideIsUsed) {
    const std::string chosen = root + "/chosen";
    ASSERT_EQ(setenv(kInstanceDirVariable, chosen.c_str(), 1), 0);
    EXPECT_EQ(instanceDirectory(), chosen);
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv(kInstanceDirVariable);
    EXPECT_EQ(modeOf(chosen), 0700u);
}

TEST_F(InstanceDirectoryTest, OnlyOneHolderAtATime) {
    const std::string lockPath = instanceLockPath(root);
    auto first = std::make_unique<InstanceLock>();
    ASSERT_EQ(first->acquire(lockPath), InstanceLock::Result::Acquired);
    InstanceLock second;
    // Both locks are in one process, so the lock must conflict between objects. POSIX record
    // locks, which belong to the process, would let the second one through.
    EXPECT_EQ(second.acquire(lockPath), InstanceLock::Result::HeldByAnother);
    first.reset(); // the first player ends
    EXPECT_EQ(second.acquire(lockPath), InstanceLock::Result::Acquired);
}

TEST_F(InstanceDirectoryTest, ACrashedHolderDoesNotBlockTheNextStart) {
    const std::string lockPath = instanceLockPath(root);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        if (lock.acquire(lockPath) != InstanceLock::Result::Acquired) {
            // _exit ends the child without running the test program's exit handlers in it.
            _exit(2);
        }
        abort(); // dies holding the lock, without any clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells the intended abort from the child's exit with status 2, which means it never got the
    // lock.
    ASSERT_TRUE(WIFSIGNALED(status));
    InstanceLock next;
    EXPECT_EQ(next.acquire(lockPath), InstanceLock::Result::Acquired);
}

TEST_F(InstanceDirectoryTest, AMissingDirectoryFailsTheLock) {
    InstanceLock lock;
    // acquire() does not create missing parent directories, and reports this differently from a
    // lock that is held.
    EXPECT_EQ(lock.acquire(root + "/missing/instance.lock"), InstanceLock::Result::Failed);
}
