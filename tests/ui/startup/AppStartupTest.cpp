/*
 * Checks how a starting player decides between running and handing its path to one that already
 * serves. The first player is an AppStartup inside the test process: decide claims the place, then
 * serve passes incoming paths to a callback. Later starts are child processes with an environment
 * of their own, and their exit code tells what they decided. The fixture gives each test a scratch
 * instance directory and waits until the application's name on the private session bus is free.
 */
#include "ui/AppStartup.h"
#include "platform/instance/InstanceDirectory.h"
#include "platform/instance/SessionBusInstance.h"
#include "tests/support/FakeWaveOut.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/ui/startup/StartupPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Paths as a later start may carry them: spaces, and bytes that are not UTF-8.
const std::vector<std::string> kOwnPaths = {
    "/home/u/My Music/My Song",
    "/home/u/caf\xe9 \xff/tunpak-player",
};

// Sets an environment variable for one test; an empty value unsets it.
class ScopedVariable {
  public:
    // Only the pointer to the name is kept, so the string must outlive this object, as a literal
    // does.
    ScopedVariable(const char* variable, const std::string& value) : name(variable) {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (hadValue) {
            // Copied at once, because the memory getenv points to may change with the next setenv
            // or unsetenv.
            previous = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(hadValue ? previous : std::string()); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const std::string& value) {
        if (value.empty()) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }
    const char* name;
    std::string previous;
    bool hadValue = false;
};

class AppStartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const PrivateSessionBus& bus = privateSessionBus();
        ASSERT_TRUE(bus.error.empty()) << bus.error;
        // The tests share one bus, and an earlier test's name may still be registered for a
        // moment. Starting too soon would make the first player of this test look like a later
        // one.
        ASSERT_TRUE(awaitNameUnowned(SessionBusInstance::kApplicationId));
        char pattern[] = "/tmp/tunpak-startup-XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why the pattern is a local
        // array and not a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        // Only a name at this point: the directory is not created here.
        instanceDir = scratch + "/instance";
        instanceVariable = std::make_unique<ScopedVariable>(kInstanceDirVariable, instanceDir);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed assertion in SetUp. The pointer may then
        // still be empty, and reset does nothing.
        instanceVariable.reset();
        const std::string command = "rm -rf '" + scratch + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Starts the player again as `ownPath`, with this environment and the bus address
    // `busAddress` (empty: none), while this process serves; the peer's exit code.
    static int secondStart(const std::string& ownPath, const std::string& busAddress) {
        char** environment = g_get_environ();
        // The GLib calls take over the array and may return a different one, so the result
        // replaces the pointer. This process's own environment stays as it is, since g_get_environ
        // returned a copy.
        environment = busAddress.empty()
                          ? g_environ_unsetenv(environment, "DBUS_SESSION_BUS_ADDRESS")
                          : g_environ_setenv(environment, "DBUS_SESSION_BUS_ADDRESS",
                                             busAddress.c_str(), TRUE);
        const int code = runChild({TUNPAK_STARTUP_PEER, ownPath}, environment);
        g_strfreev(environment);
        return code;
    }

    static bool nameOwned() {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", SessionBusInstance::kApplicationId),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // Stays FALSE when the call fails and there is no reply, so an unanswered question counts
        // as not owned.
        gboolean owned = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned != FALSE;
    }

    bool lockFileExists() const { return access(instanceLockPath(instanceDir).c_str(), F_OK) == 0; }

    FakeWaveOut device;
    std::string scratch;
    std::string instanceDir;
    std::unique_ptr<ScopedVariable> instanceVariable;
};

} // namespace

// The device check comes before any claim: neither the bus name nor the lock file may be taken by
// a start that cannot play.
TEST_F(AppStartupTest, WithoutAnAudioDeviceNothingElseIsTried) {
    device.devices = 0;
    AppStartup startup;
    EXPECT_EQ(startup.decide(device, {"/p/tunpak-player"}), AppStartup::Decision::NoDevice);
    EXPECT_FALSE(nameOwned());
    EXPECT_FALSE(lockFileExists());
}

TEST_F(AppStartupTest, OnTheSessionBusALaterStartHandsOverItsOwnPath) {
    AppStartup first;
    // This player has to stay alive for the whole loop, as the children find it through the bus
    // name it holds.
    ASSERT_EQ(first.decide(device, {"/p/first"}), AppStartup::Decision::Run);
    std::vector<std::string> received;
    ASSERT_TRUE(first.serve([&](const std::string& path) { received.push_back(path); }));
    EXPECT_FALSE(lockFileExists()); // the bus decided; the fallback was left alone

    for (const std::string& path : kOwnPaths) {
        EXPECT_EQ(secondStart(path, privateSessionBus().address), kPeerHandedOver);
        // The child may end before its message has been handled here, so the main context runs
        // until the callback has fired.
        EXPECT_TRUE(runMainContextUntil([&] { return !received.empty(); }));
        // Comparing the whole list catches a path delivered twice as well as one whose bytes were
        // altered on the way.
        EXPECT_EQ(received, std::vector<std::string>{path});
        received.clear();
    }
}

TEST_F(AppStartupTest, WithoutAUsableBusTheLockAndTheSocketTakeOver) {
    // This process finds no bus announced; the later start has an address that leads nowhere.
    const std::string unusable = "unix:path=" + scratch + "/no-bus";
    // Declared outside the block so that it outlives the player whose callback writes to it.
    std::vector<std::string> received;
    {
        const ScopedVariable noAddress("DBUS_SESSION_BUS_ADDRESS", "");
        // Without an address GDBus also looks for a bus socket in the runtime directory, so this
        // variable has to go as well.
        const ScopedVariable noRuntime("XDG_RUNTIME_DIR", "");
        // Declared after the two variables and so destroyed before them: the player ends while the
        // bus is still hidden from this process.
        AppStartup first;
        ASSERT_EQ(first.decide(device, {"/p/first"}), AppStartup::Decision::Run);
        ASSERT_TRUE(first.serve([&](const std::string& path) { received.push_back(path); }));
        EXPECT_TRUE(lockFileExists());
        EXPECT_FALSE(nameOwned());

        for (const std::string& path : kOwnPaths) {
            // The socket's reply comes before the peer ends: the path is here already.
            EXPECT_EQ(secondStart(path, unusable), kPeerHandedOver);
            EXPECT_EQ(received, std::vector<std::string>{path});
            received.clear();
        }
    }
    // That player has ended: the next start is the first again.
    EXPECT_EQ(secondStart(kOwnPaths[0], unusable), kPeerRun);
}
