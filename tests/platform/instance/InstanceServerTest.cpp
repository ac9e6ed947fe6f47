#include "platform/instance/InstanceServer.h"
#include "platform/instance/HandOverReader.h"
#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"
#include "tests/support/MainContextWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Connects to `socketPath`; -1 when nobody listens there.
int connectTo(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits for the server's answer on `fd`: the reply byte, or 0 when it hung up without one.
int replyOn(int fd) {
    unsigned char reply = 0;
    const ssize_t n = recv(fd, &reply, 1, 0);
    return n == 1 ? int(reply) : 0;
}

// Sends `message`, stops sending, and returns the server's answer.
int sendRaw(const std::string& socketPath, const std::string& message) {
    const int fd = connectTo(socketPath);
    if (fd < 0) {
        return -1;
    }
    send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    const int reply = replyOn(fd);
    close(fd);
    return reply;
}

class InstanceServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tunpak-server-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        socketPath = instanceSocketPath(root);
        ASSERT_TRUE(server->listen(socketPath));
    }
    void TearDown() override {
        server.reset();
        const std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs `send` on a thread (the sending process's side) while this thread runs the main
    // context; the sender's result.
    static int exchange(const std::function<int()>& send) {
        std::atomic<bool> finished{false};
        auto result = std::async(std::launch::async, [&] {
            const int value = send();
            finished = true;
            g_main_context_wakeup(nullptr);
            return value;
        });
        EXPECT_TRUE(runMainContextUntil([&] { return finished.load(); }));
        return result.get();
    }

    std::string root;
    std::string socketPath;
    std::vector<std::string> received;
    // A short idle limit, so that the test of a silent peer needs no long wait.
    static constexpr unsigned kTestIdleMs = 200;
    std::unique_ptr<InstanceServer> server = std::make_unique<InstanceServer>(
        [this](const std::string& path) { received.push_back(path); }, kTestIdleMs);
};

} // namespace

TEST_F(InstanceServerTest, APathArrivesAsSentAndIsAnsweredWithOne) {
    const std::vector<std::string> paths = {
        "/home/u/My Music/song.mp3",
        "/home/u/caf\xe9 \xff\x80.mp3", // not UTF-8: bytes as stored
        "/" + std::string(kMaxHandOverBytes - 2, 'a'),
    };
    for (const std::string& path : paths) {
        received.clear();
        EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, path); }), 1)
            << path.substr(0, 30);
        EXPECT_EQ(received, std::vector<std::string>{path}) << path.substr(0, 30);
    }
}

TEST_F(InstanceServerTest, SurvivesMalformedAndOversizedMessages) {
    const std::vector<std::string> bad = {
        std::string(kMaxHandOverBytes * 4, 'x'), // oversized, never terminated
        std::string("/a\0/b\0", 6),              // two messages in one
        std::string("/unterminated"),            // peer hangs up without a terminator
        std::string(),                           // peer hangs up at once
    };
    for (const std::string& message : bad) {
        EXPECT_EQ(exchange([&] { return sendRaw(socketPath, message); }), 0)
            << message.substr(0, 20);
    }
    EXPECT_TRUE(received.empty());
    // Still serving.
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/ok.mp3"); }), 1);
    EXPECT_EQ(received, std::vector<std::string>{"/ok.mp3"});
}

TEST_F(InstanceServerTest, ASilentPeerIsDroppedWithoutHoldingUpOthers) {
    const int silent = connectTo(socketPath);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(send(silent, "/half", 5, MSG_NOSIGNAL), 5);
    // Another start is served while the first still owes its terminator.
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/b.mp3"); }), 1);
    EXPECT_EQ(received, std::vector<std::string>{"/b.mp3"});
    // The silent one is hung up on once its time is up, without a reply.
    EXPECT_EQ(exchange([&] { return replyOn(silent); }), 0);
    close(silent);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceServerTest, TheSocketIsForItsOwnerOnly) {
    struct stat info {};
    ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(InstanceServerTest, APeerOfAnotherUserIsRefused) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // The child becomes another user but keeps root's file access, so that only the check of
    // the peer's credentials can turn it away.
    const std::string message = encodeHandOver("/other.mp3");
    const int reply = exchange([&] {
        const pid_t child = fork();
        if (child == 0) {
            constexpr uid_t kNobody = 65534;
            if (setresuid(kNobody, kNobody, 0) != 0) {
                _exit(100);
            }
            setfsuid(0);
            const int r = sendRaw(socketPath, message);
            _exit(r < 0 ? 101 : r);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
    });
    EXPECT_EQ(reply, 0);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/own.mp3"); }), 1);
}

TEST_F(InstanceServerTest, ALaterServerTakesOverAStaleSocketFileAndKeepsIt) {
    // The fixture's server stands for a crashed player whose socket file stayed behind.
    std::vector<std::string> later;
    auto next =
        std::make_unique<InstanceServer>([&](const std::string& path) { later.push_back(path); });
    ASSERT_TRUE(next->listen(socketPath));
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/n.mp3"); }), 1);
    EXPECT_EQ(later, std::vector<std::string>{"/n.mp3"});

    // The old one going away leaves the new one's socket alone.
    server.reset();
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/m.mp3"); }), 1);
    EXPECT_EQ(later.size(), 2u);
    // The new one removes its own when it ends.
    next.reset();
    EXPECT_NE(access(socketPath.c_str(), F_OK), 0);
}

TEST(InstanceClient, NobodyListeningGivesZero) {
    EXPECT_EQ(sendToRunningInstance("/tmp/tunpak-no-such-dir/instance.socket", "/a.mp3"), 0);
    EXPECT_EQ(sendToRunningInstance(std::string(200, 'a'), "/a.mp3"), 0); // path too long
}
