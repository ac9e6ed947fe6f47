#include "platform/system/CoverArtFile.h"
#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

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

namespace {

// A private runtime folder of the test's own, as $XDG_RUNTIME_DIR.
class CoverArtFileTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tunpak-cover-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime = pattern;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(runtime); }

    static std::vector<std::uint8_t> contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string runtime;
};

TEST_F(CoverArtFileTest, OneFilePerTrackWithThePicturesBytes) {
    const std::vector<std::uint8_t> first = {0x89, 'P', 'N', 'G', 0xFF, 0x00, 1, 2};
    const std::vector<std::uint8_t> second = {0xFF, 0xD8, 0xFF, 0xE0, 9};
    std::string firstPath;
    {
        CoverArtFile cover;
        firstPath = cover.show("track one", first, "image/png");
        ASSERT_FALSE(firstPath.empty());
        EXPECT_EQ(firstPath.rfind(runtime + "/tunpak-player/cover-", 0), 0u) << firstPath;
        EXPECT_EQ(firstPath.substr(firstPath.size() - 4), ".png");
        EXPECT_EQ(contents(firstPath), first);
        struct stat info {};
        ASSERT_EQ(stat((runtime + "/tunpak-player").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(firstPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // The same track again: the same file, not written again.
        std::filesystem::resize_file(firstPath, 0);
        EXPECT_EQ(cover.show("track one", first, "image/png"), firstPath);
        EXPECT_TRUE(contents(firstPath).empty());

        // Another track: its own file; the first one goes.
        const std::string secondPath = cover.show("track two", second, "image/jpeg");
        EXPECT_NE(secondPath, firstPath);
        EXPECT_EQ(secondPath.substr(secondPath.size() - 4), ".jpg");
        EXPECT_EQ(contents(secondPath), second);
        EXPECT_FALSE(std::filesystem::exists(firstPath));

        // A MIME type from a tag names nothing in the file name.
        const std::string odd = cover.show("track three", first, "image/../../x");
        EXPECT_TRUE(std::regex_match(std::filesystem::path(odd).filename().string(),
                                     std::regex("cover-[0-9]+-[0-9]+\\.img")))
            << odd;

        // A track without a cover: none shown.
        EXPECT_TRUE(cover.show("track four", {}, "").empty());
        EXPECT_FALSE(std::filesystem::exists(odd));
        firstPath = cover.show("track one", first, "image/png");
        EXPECT_TRUE(std::filesystem::exists(firstPath));
    }
    // And none after the end.
    EXPECT_FALSE(std::filesystem::exists(firstPath));
    EXPECT_TRUE(std::filesystem::is_empty(runtime + "/tunpak-player"));
}

TEST_F(CoverArtFileTest, NoFileWithoutASafeFolder) {
    const std::vector<std::uint8_t> picture = {1, 2, 3};
    // A link planted where the folder belongs is not followed.
    std::filesystem::create_directory(runtime + "/elsewhere");
    std::filesystem::create_directory_symlink(runtime + "/elsewhere", runtime + "/tunpak-player");
    CoverArtFile cover;
    EXPECT_TRUE(cover.show("track", picture, "image/png").empty());
    EXPECT_TRUE(std::filesystem::is_empty(runtime + "/elsewhere"));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(cover.show("track", picture, "image/png").empty());
}

} // namespace
