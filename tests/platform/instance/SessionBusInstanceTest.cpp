/*
 * Checks how starts of the player on one session bus find each other: the first to register
 * becomes Primary, and a later one becomes Remote and sends it a path. The test process usually
 * plays the first instance itself, while later or crashing starts run as a separate peer program
 * whose exit code tells how it fared. A path sent by a peer is received on this process's main
 * loop, so the tests run that loop before they judge what arrived. The tests share one private bus
 * and one application name, which is why the name has to be free again before the next
 * registration.
 */
#include "platform/instance/SessionBusInstance.h"
#include "platform/instance/HandOverReader.h"
#include "tests/platform/instance/SessionBusPeer.h"
#include "tests/support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

using Role = SessionBusInstance::Role;

namespace {

class SessionBusInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const PrivateSessionBus& bus = privateSessionBus();
        ASSERT_TRUE(bus.error.empty()) << bus.error;
        // A player of an earlier test may still be letting go of the name.
        ASSERT_TRUE(awaitNameUnowned(SessionBusInstance::kApplicationId));
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // is copied to `scratch` only afterwards.
        char pattern[] = "/tmp/tunpak-peer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + scratch + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the peer with this process's environment changed by `set` (name, value; an empty
    // value unsets it); its exit code.
    static int runPeer(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& set = {}) {
        // A copy of the environment: this process's own variables stay as they are. The GLib calls
        // below may reallocate the list, so their result has to replace the old pointer.
        char** environment = g_get_environ();
        for (const auto& [name, value] : set) {
            environment = value.empty()
                              ? g_environ_unsetenv(environment, name.c_str())
                              : g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
        }
        std::vector<std::string> argv = {TUNPAK_SESSION_BUS_PEER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const int code = runChild(argv, environment);
        g_strfreev(environment);
        return code;
    }

    std::string scratch;
};

} // namespace

TEST_F(SessionBusInstanceTest, ALaterStartHandsItsPathToTheFirstExactly) {
    SessionBusInstance first;
    ASSERT_EQ(first.registerOnBus(), Role::Primary);
    std::vector<std::string> received;
    first.onPath([&](const std::string& path) { received.push_back(path); });

    // The last path is 1 + (kMaxHandOverBytes - 2) bytes long, one byte below the limit.
    const std::vector<std::string> paths = {
        "/home/u/My Music/tunpak-player",
        "/home/u/caf\xe9 \xff\x80/song", // not UTF-8: the bytes as stored
        "/tmp/100%25 #1?.x",             // characters a URI escapes or reads specially
        "/" + std::string(kMaxHandOverBytes - 2, 'a'),
    };
    for (const std::string& path : paths) {
        // kPeerRemote also means that handOver succeeded, since the peer exits with
        // kPeerHandOverFailed otherwise.
        EXPECT_EQ(runPeer({"hand-over", path}), kPeerRemote) << path.substr(0, 30);
        // The message has left before the peer ended; it arrives on this main loop.
        EXPECT_TRUE(runMainContextUntil([&] { return received.size() == 1; }));
        EXPECT_EQ(received, std::vector<std::string>{path}) << path.substr(0, 30);
        // Without this, the next round's wait could be met by the old path before the new one
        // arrives.
        received.clear();
    }
}

TEST_F(SessionBusInstanceTest, PathsThatArriveBeforeTheHandlerAreKeptForIt) {
    SessionBusInstance first;
    ASSERT_EQ(first.registerOnBus(), Role::Primary);
    // The peers run one after the other, which fixes the order expected below.
    EXPECT_EQ(runPeer({"hand-over", "/early/one"}), kPeerRemote);
    EXPECT_EQ(runPeer({"hand-over", "/early/two"}), kPeerRemote);
    // Both calls have reached the bus; let them be dispatched with nobody to take them yet.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::vector<std::string> received;
    first.onPath([&](const std::string& path) { received.push_back(path); });
    EXPECT_TRUE(runMainContextUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::string>{"/early/one", "/early/two"}));
}

TEST_F(SessionBusInstanceTest, WhatCannotBeCarriedIsNotSent) {
    SessionBusInstance first;
    ASSERT_EQ(first.registerOnBus(), Role::Primary);
    EXPECT_FALSE(first.handOver("/p")); // the primary has nobody to hand to
    // The long path has 1 + kMaxHandOverBytes bytes, one too many. The empty one still counts as
    // an argument, so the peer does call handOver with it.
    const std::vector<std::string> refused = {"", "/" + std::string(kMaxHandOverBytes, 'a')};
    for (const std::string& path : refused) {
        EXPECT_EQ(runPeer({"hand-over", path}), kPeerHandOverFailed) << path.size();
    }
}

TEST_F(SessionBusInstanceTest, ACrashedFirstInstanceDoesNotBlockTheNextStart) {
    // The peer aborts only after registering as Primary, so death by this signal, reported as a
    // negative number, also proves that it held the name.
    EXPECT_EQ(runPeer({"crash"}), -SIGABRT);
    // The bus frees the name when it notices the closed connection, which can be later than the
    // peer's end; registering too early could give Remote.
    ASSERT_TRUE(awaitNameUnowned(SessionBusInstance::kApplicationId));
    SessionBusInstance next;
    EXPECT_EQ(next.registerOnBus(), Role::Primary);
}

TEST_F(SessionBusInstanceTest, TheBusIsUsedOnlyWhereItIsAnnouncedAndNeverStarted) {
    // A dbus-launch that leaves a mark: GIO would run it to start a bus under X11.
    const std::string tools = scratch + "/bin";
    const std::string marker = scratch + "/dbus-launch-ran";
    ASSERT_EQ(mkdir(tools.c_str(), 0700), 0);
    const std::string launcher = tools + "/dbus-launch";
    {
        FILE* script = std::fopen(launcher.c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fprintf(script, "#!/bin/sh\ntouch '%s'\nexit 1\n", marker.c_str());
        std::fclose(script);
        // fopen creates the file without execute permission, and a PATH search would pass over it.
        ASSERT_EQ(chmod(launcher.c_str(), 0700), 0);
    }
    const std::string emptyRuntime = scratch + "/runtime";
    ASSERT_EQ(mkdir(emptyRuntime.c_str(), 0700), 0);
    // The marking script's folder comes first, so it is found before any real dbus-launch.
    const std::string path = tools + ":" + std::getenv("PATH");
    const std::string& busRuntime = privateSessionBus().runtimeDir;

    struct Case {
        const char* name;
        std::string address;
        std::string runtime;
        // The peer's exit code, not a value of Role.
        int role;
    };
    const std::vector<Case> cases = {
        {"an unusable address", "unix:path=" + scratch + "/no-bus", "", kPeerNoSessionBus},
        {"neither address nor runtime directory", "", "", kPeerNoSessionBus},
        {"a runtime directory without a bus", "", emptyRuntime, kPeerNoSessionBus},
        {"the bus of the runtime directory", "", busRuntime, kPeerPrimary},
        {"the address", privateSessionBus().address, "", kPeerPrimary},
    };
    for (const Case& c : cases) {
        // An empty address or runtime directory unsets that variable in runPeer. DISPLAY is set
        // because GIO would not try dbus-launch without it, and the marker would then prove
        // nothing.
        EXPECT_EQ(runPeer({}, {{"DBUS_SESSION_BUS_ADDRESS", c.address},
                               {"XDG_RUNTIME_DIR", c.runtime},
                               {"DISPLAY", ":0"},
                               {"PATH", path}}),
                  c.role)
            << c.name;
        EXPECT_NE(access(marker.c_str(), F_OK), 0) << c.name << ": a bus was launched";
        // The last two cases reach the same bus and both expect Primary, so the name must be free
        // between them.
        EXPECT_TRUE(awaitNameUnowned(SessionBusInstance::kApplicationId)) << c.name;
    }
}
