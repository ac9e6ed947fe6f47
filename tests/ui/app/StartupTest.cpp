/*
 * Exercises how a starting player decides what to do, and how a second process hands its files to
 * the one already running. The fixture gives this process, through an environment variable, an
 * instance folder of its own. The hand-over tests call decide, make the window and then call
 * serve, because the serving callback passes received paths to that window. Messages come from a
 * real child process or from a second thread, and this thread has to keep iterating the default
 * main context while the sender waits.
 */
#include "AppTestSupport.h"

#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"
#include "platform/instance/InstanceLock.h"
#include "ui/AppStartup.h"

#include <chrono>

#include "source/WrappedFileWriter.h"

#include <future>

#include <sys/stat.h>

namespace {

// A guard against a hung child, not a timing condition.
constexpr auto kChildGiveUp = std::chrono::seconds(60);

class StartupTest : public WindowTest {
  protected:
    // The instance folder is named here but not created, so a test that takes the lock before
    // using AppStartup has to create it itself. The home folder must exist at once, since
    // .asoundrc is written into it.
    void SetUp() override {
        WindowTest::SetUp();
        instanceDir = folder.path("instance");
        g_setenv(kInstanceDirVariable, instanceDir.c_str(), TRUE);
        // The child players get a wave device that discards everything.
        home = folder.path("home");
        mkdir(home.c_str(), 0700);
        writeBytes(home + "/.asoundrc", bytesOf("pcm.!default { type null }\n"));
    }
    // The variable belongs to the whole process, so later tests would otherwise inherit this
    // folder.
    void TearDown() override { g_unsetenv(kInstanceDirVariable); }

    static std::vector<unsigned char> bytesOf(const std::string& text) {
        return {text.begin(), text.end()};
    }

    // Runs `program` as a later start while this process keeps serving; its exit code.
    int runSecondStart(const std::string& program) {
        // g_get_environ returns a copy and g_environ_setenv may reallocate it, hence the
        // reassignments. HOME changes for the child alone.
        gchar** environment = g_get_environ();
        environment =
            g_environ_setenv(environment, kInstanceDirVariable, instanceDir.c_str(), TRUE);
        environment = g_environ_setenv(environment, "HOME", home.c_str(), TRUE);
        // A file named on the command line is handed over after the program's own path;
        // relative, it is taken from the folder the program started in.
        const std::string argument = "l3-m1-44100-js-128-cbr.mp3";
        gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(argument.c_str()),
                         nullptr};
        GPid child = 0;
        GError* error = nullptr;
        // The working folder is what makes the relative argument resolve to a fixture.
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the child watch below to collect.
        const gboolean started =
            g_spawn_async(TUNPAK_FIXTURES_DIR, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD,
                          nullptr, nullptr, &child, &error);
        g_strfreev(environment);
        EXPECT_TRUE(started) << (error != nullptr ? error->message : "");
        if (!started) {
            g_clear_error(&error);
            return -1;
        }
        // This process keeps serving while the child runs.
        int waitStatus = -1;
        bool exited = false;
        g_child_watch_add(
            child,
            +[](GPid pid, gint status, gpointer data) {
                auto* result = static_cast<std::pair<int*, bool*>*>(data);
                *result->first = status;
                *result->second = true;
                g_spawn_close_pid(pid);
            },
            new std::pair<int*, bool*>(&waitStatus, &exited));
        const auto giveUp = std::chrono::steady_clock::now() + kChildGiveUp;
        // Each turn dispatches whatever is ready, be it the child's message or its exit. A plain
        // blocking wait for the process would stop this thread from serving it.
        while (!exited && std::chrono::steady_clock::now() < giveUp) {
            g_main_context_iteration(nullptr, TRUE);
        }
        EXPECT_TRUE(exited);
        EXPECT_TRUE(WIFEXITED(waitStatus));
        // Carries the low eight bits of the exit code, so a child returning -1 would read as 255,
        // distinct from the -1 given above for a failed spawn.
        return WEXITSTATUS(waitStatus);
    }

    static std::string playerBinary() {
        return std::string(TUNPAK_BINARY_DIR) + "/ui/tunpak-player";
    }

    std::string instanceDir;
    std::string home;
};

} // namespace

// The lock is already taken when decide runs, so NoDevice shows that the device check wins over
// handing files to the other player.
TEST_F(StartupTest, WithoutAnAudioDeviceTheErrorComesFirstAndTheExitCodeIsMinusOne) {
    device.devices = 0;
    // Even with another player running.
    ASSERT_TRUE(ensurePrivateDirectory(instanceDir));
    InstanceLock other;
    ASSERT_EQ(other.acquire(instanceLockPath(instanceDir)), InstanceLock::Result::Acquired);

    AppStartup startup;
    EXPECT_EQ(startup.decide(device, {"/p/tunpak-player"}), AppStartup::Decision::NoDevice);
    EXPECT_EQ(AppStartup::reportNoDevice(dialogs), -1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No audio devices in this system");
    EXPECT_EQ(dialogs.boxes[0].caption, "Tunpak Player");
    EXPECT_EQ(dialogs.boxes[0].kind, "error");
    // The caller owns the list but not the windows in it, so just the list is freed.
    GList* windows = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(windows), 0u); // the box comes before any window
    g_list_free(windows);
}

TEST_F(StartupTest, ASecondStartHandsOverItsOwnPathAndItsFilesAndExitsZero) {
    AppStartup startup;
    ASSERT_EQ(startup.decide(device, {}), AppStartup::Decision::Run);
    makeWindow();
    ASSERT_TRUE(startup.serve([this](const std::string& path) { window->receiveHandOver(path); }));
    // Shown and then hidden, so that being visible at the end can come from the hand-over alone.
    window->show();
    gtk_widget_hide(GTK_WIDGET(window->gtkWindow()));
    runPending();

    // A wrapped player file made from the real player: started, it finds this player running.
    std::vector<unsigned char> image = readBytes(playerBinary());
    ASSERT_FALSE(image.empty());
    const std::string wrapped = folder.path("My Song");
    {
        const std::vector<unsigned char> mp3 = readBytes(playableFixture());
        WrappedFileContents packed;
        packed.player = image;
        packed.mp3 = mp3;
        std::string error;
        ASSERT_TRUE(writeWrappedFile(packed, wrapped.c_str(), error)) << error;
        // The file is spawned directly, so its owner needs the execute bit.
        ASSERT_EQ(chmod(wrapped.c_str(), 0700), 0);
    }
    ASSERT_EQ(player().state(), PlayerState::NoTrack);
    EXPECT_EQ(runSecondStart(wrapped), 0);
    const std::string given = std::string(TUNPAK_FIXTURES_DIR) + "/l3-m1-44100-js-128-cbr.mp3";
    // The order is the program's own path, then its argument, which arrives as an absolute path
    // although the child was given a bare file name.
    EXPECT_EQ(tracks(), (std::vector<std::string>{wrapped, given}));
    EXPECT_EQ(player().state(), PlayerState::Playing); // it was stopped: the new track plays
    EXPECT_STREQ(player().path(), wrapped.c_str());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow()))); // brought back

    // The plain player's own path is refused and the file is listed already: nothing changes.
    EXPECT_EQ(runSecondStart(playerBinary()), 0);
    EXPECT_EQ(tracks(), (std::vector<std::string>{wrapped, given}));
}

TEST_F(StartupTest, TheRunningPlayerSurvivesABrokenMessage) {
    AppStartup startup;
    ASSERT_EQ(startup.decide(device, {}), AppStartup::Decision::Run);
    makeWindow();
    ASSERT_TRUE(startup.serve([this](const std::string& path) { window->receiveHandOver(path); }));
    const std::string socketPath = instanceSocketPath(instanceDir);
    const std::string track = plainTracks(1)[0];

    // The send blocks until it is answered, so it runs on another thread while this one serves.
    // The iteration must not block: a finished future does not wake the main context.
    const auto exchange = [&](const std::string& message) {
        auto reply =
            std::async(std::launch::async, [&] { return sendHandOverBytes(socketPath, message); });
        while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            g_main_context_iteration(nullptr, FALSE);
        }
        return reply.get();
    };
    EXPECT_EQ(exchange(std::string(100000, 'x')), 0);
    // Adding '\0' as a char puts a real zero byte into the string. The first path is properly
    // ended but the rest is not, and the whole message is refused: the track count stays 0.
    EXPECT_EQ(exchange(track + '\0' + "trailing"), 0);
    EXPECT_EQ(playList().trackCount(), 0);
    EXPECT_EQ(exchange(track + '\0'), 1);
    EXPECT_EQ(tracks(), (std::vector<std::string>{track}));
}
