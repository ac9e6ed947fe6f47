#include "AppTestSupport.h"

#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"
#include "platform/instance/InstanceLock.h"
#include "ui/AppStartup.h"

#include <QElapsedTimer>
#include <QProcess>

#include "source/WrappedFileWriter.h"

#include <future>

#include <sys/stat.h>

namespace {

// A guard against a hung child, not a timing condition.
constexpr qint64 kChildGiveUpMs = 60000;

class StartupTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        instanceDir = folder.path("instance");
        qputenv(kInstanceDirVariable, QByteArray::fromStdString(instanceDir));
        // The child players get a wave device that discards everything.
        home = folder.path("home");
        mkdir(home.c_str(), 0700);
        writeBytes(home + "/.asoundrc", bytesOf("pcm.!default { type null }\n"));
    }
    void TearDown() override { qunsetenv(kInstanceDirVariable); }

    static std::vector<unsigned char> bytesOf(const std::string& text) {
        return {text.begin(), text.end()};
    }

    // Runs `program` as a later start while this process keeps serving; its exit code.
    int runSecondStart(const std::string& program) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInstanceDirVariable),
                           QString::fromStdString(instanceDir));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProgram(QString::fromStdString(program));
        // A file name on the command line is ignored.
        process.setArguments({QString::fromStdString(otherFixture())});
        process.start();
        EXPECT_TRUE(process.waitForStarted());
        QElapsedTimer guard;
        guard.start();
        while (process.state() != QProcess::NotRunning && guard.elapsed() < kChildGiveUpMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(20);
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    static std::string playerBinary() {
        return std::string(TUNPAK_BINARY_DIR) + "/ui/tunpak-player";
    }

    std::string instanceDir;
    std::string home;
};

} // namespace

TEST_F(StartupTest, WithoutAnAudioDeviceTheErrorComesFirstAndTheExitCodeIsMinusOne) {
    device.devices = 0;
    // Even with another player running.
    ASSERT_TRUE(ensurePrivateDirectory(instanceDir));
    InstanceLock other;
    ASSERT_EQ(other.acquire(instanceLockPath(instanceDir)), InstanceLock::Result::Acquired);

    AppStartup startup;
    EXPECT_EQ(startup.decide(device, "/p/tunpak-player"), AppStartup::Decision::NoDevice);
    EXPECT_EQ(AppStartup::reportNoDevice(dialogs), -1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No audio devices in this system");
    EXPECT_EQ(dialogs.boxes[0].caption, "Tunpak Player");
    EXPECT_EQ(dialogs.boxes[0].kind, "error");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(StartupTest, ASecondStartHandsOverItsOwnPathAndExitsZero) {
    AppStartup startup;
    ASSERT_EQ(startup.decide(device, ""), AppStartup::Decision::Run);
    makeWindow();
    ASSERT_TRUE(startup.serve(*window));
    window->show();
    window->showMinimized();
    QCoreApplication::processEvents();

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
        ASSERT_EQ(chmod(wrapped.c_str(), 0700), 0);
    }
    ASSERT_EQ(player().state(), PlayerState::NoTrack);
    EXPECT_EQ(runSecondStart(wrapped), 0);
    EXPECT_EQ(tracks(), (std::vector<std::string>{wrapped}));
    EXPECT_EQ(player().state(), PlayerState::Playing); // it was stopped: the new track plays
    EXPECT_STREQ(player().path(), wrapped.c_str());
    EXPECT_FALSE(window->isMinimized()); // brought back

    // The plain player's own path is refused: nothing changes.
    EXPECT_EQ(runSecondStart(playerBinary()), 0);
    EXPECT_EQ(tracks(), (std::vector<std::string>{wrapped}));
}

TEST_F(StartupTest, TheRunningPlayerSurvivesABrokenMessage) {
    AppStartup startup;
    ASSERT_EQ(startup.decide(device, ""), AppStartup::Decision::Run);
    makeWindow();
    ASSERT_TRUE(startup.serve(*window));
    const std::string socketPath = instanceSocketPath(instanceDir);
    const std::string track = plainTracks(1)[0];

    const auto exchange = [&](const std::string& message) {
        auto reply =
            std::async(std::launch::async, [&] { return sendHandOverBytes(socketPath, message); });
        while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return reply.get();
    };
    EXPECT_EQ(exchange(std::string(100000, 'x')), 0);
    EXPECT_EQ(exchange(track + '\0' + "trailing"), 0);
    EXPECT_EQ(playList().trackCount(), 0);
    EXPECT_EQ(exchange(track + '\0'), 1);
    EXPECT_EQ(tracks(), (std::vector<std::string>{track}));
}
