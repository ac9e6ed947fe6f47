#include "platform/instance/InstanceServer.h"
#include "platform/instance/HandOverReader.h"
#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "tunpak_instance_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class InstanceServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        char pattern[] = "/tmp/tunpak-server-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        socketPath = instanceSocketPath(root);
        ASSERT_TRUE(server.listen(socketPath));
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs `send` on a thread (the sending process's side) while this thread serves events.
    int exchange(const std::function<int()>& send) {
        auto result = std::async(std::launch::async, send);
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return result.get();
    }

    std::string root;
    std::string socketPath;
    std::vector<std::string> received;
    InstanceServer server{[this](const std::string& path) { received.push_back(path); }};
};

} // namespace

TEST_F(InstanceServerTest, APathArrivesAndIsAnsweredWithOne) {
    const std::string path = "/home/u/My Music/song.mp3";
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, path); }), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], path);
}

TEST_F(InstanceServerTest, SurvivesMalformedAndOversizedMessages) {
    const std::vector<std::string> bad = {
        std::string(kMaxHandOverBytes * 4, 'x'), // oversized, never terminated
        std::string("/a\0/b\0", 6),              // two messages in one
        std::string("/unterminated"),            // peer hangs up without a terminator
    };
    for (const std::string& message : bad) {
        EXPECT_EQ(exchange([&] {
                      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                                    socketPath.c_str());
                      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                          close(fd);
                          return -1;
                      }
                      send(fd, message.data(), message.size(), MSG_NOSIGNAL);
                      shutdown(fd, SHUT_WR);
                      unsigned char reply = 0;
                      const ssize_t n = recv(fd, &reply, 1, 0);
                      close(fd);
                      return n == 1 ? int(reply) : 0;
                  }),
                  0)
            << message.substr(0, 20);
    }
    EXPECT_TRUE(received.empty());
    // Still serving.
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/ok.mp3"); }), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "/ok.mp3");
}

TEST_F(InstanceServerTest, ASecondServerReplacesAStaleSocketFile) {
    // The first server stands for a crashed player whose socket file stayed behind.
    std::vector<std::string> later;
    InstanceServer next{[&](const std::string& path) { later.push_back(path); }};
    ASSERT_TRUE(next.listen(socketPath));
    EXPECT_EQ(exchange([&] { return sendToRunningInstance(socketPath, "/n.mp3"); }), 1);
    EXPECT_EQ(later.size(), 1u);
}

TEST(InstanceClient, NobodyListeningGivesZero) {
    EXPECT_EQ(sendToRunningInstance("/tmp/tunpak-no-such-dir/instance.socket", "/a.mp3"), 0);
    EXPECT_EQ(sendToRunningInstance(std::string(200, 'a'), "/a.mp3"), 0); // path too long
}
