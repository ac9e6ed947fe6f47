#include "AppTestSupport.h"

#include <QMouseEvent>

namespace {

void mouse(QWidget& window, QEvent::Type type, int x, int y) {
    const QPointF local(x, y);
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, window.mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

class DragTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
        window->show();
        ASSERT_TRUE(playList().addToPlayList(plainTracks(1)[0]));
        ASSERT_EQ(player().state, PlayerState::Playing);
    }
    QPoint seekIndicator() { return window->controlsRef().seekIndicator->pos(); }
    QPoint volumeIndicator() { return window->controlsRef().volumeIndicator->pos(); }
};

} // namespace

TEST_F(DragTest, TheSeekIndicatorIsPinnedAtBothEndsAndSeeksOnRelease) {
    // The indicator's travel is the track's samples: the target sample, its frame and the
    // position shown follow from the sample count.
    const std::uint64_t samples = player().source.totalSamples();
    const std::uint64_t samplesPerFrame = std::uint64_t(player().source.samplesPerFrame());
    const std::uint64_t rate = player().source.sampleRate();
    ASSERT_GT(samples, 0u);
    struct Case {
        const char* name;
        int releaseX; // cursor x of the last move
        int indicatorX;
        std::uint64_t sample;
    };
    const Case cases[] = {
        {"past the left edge", -60, 7, 0},
        {"left end", 15, 7, 0},
        {"right end", 200, 192, samples},
        {"past the right edge", 900, 192, samples},
        {"middle", 8 + 7 + 92, 99, static_cast<std::uint64_t>(92.0 * double(samples) / 185)},
    };
    for (const Case& c : cases) {
        window->onCommand(2003); // stop, then play: a full queue at the start
        window->onCommand(2001);
        ASSERT_GT(device.queued(), 0u) << c.name;
        player().resetPending = false;
        mouse(*window, QEvent::MouseButtonPress, 100, 95);
        EXPECT_TRUE(window->seekDragging) << c.name;
        EXPECT_TRUE(player().resetPending) << c.name;
        EXPECT_EQ(seekIndicator(), QPoint(92, 90)) << c.name; // jumps to the cursor at once
        mouse(*window, QEvent::MouseMove, c.releaseX, 300);
        EXPECT_EQ(seekIndicator(), QPoint(c.indicatorX, 90)) << c.name;
        mouse(*window, QEvent::MouseButtonRelease, c.releaseX, 300);
        EXPECT_FALSE(window->seekDragging) << c.name;
        EXPECT_EQ(player().source.frameIndex(), c.sample / samplesPerFrame) << c.name;
        EXPECT_EQ(player().position, static_cast<std::int32_t>(c.sample * 10 / rate)) << c.name;
        // Playing: the queued audio was dropped, the returned buffers refill from there.
        EXPECT_EQ(device.queued(), 0u) << c.name;
        EXPECT_EQ(player().state, PlayerState::Playing) << c.name;
    }
}

TEST_F(DragTest, TheVolumeFollowsTheIndicatorWhileDragging) {
    struct Case {
        int cursorX;
        int indicatorX;
        std::uint32_t volume;
    };
    const Case moves[] = {
        {239, 231, 0xFFFFFFFFu}, // 231 sets 0xFFFF on both channels
        {169, 161, 0},           // 161 sets 0
        {-30, 161, 0},
        {500, 231, 0xFFFFFFFFu},
        {8 + 161 + 35, 196, 0x7FFF7FFFu}, // 35 of 70 pixels
        {8 + 161 + 1, 162, 0x03A803A8u},  // 936 per pixel
    };
    mouse(*window, QEvent::MouseButtonPress, 200, 112);
    ASSERT_TRUE(window->volumeDragging);
    EXPECT_FALSE(window->seekDragging);
    for (const Case& c : moves) {
        mouse(*window, QEvent::MouseMove, c.cursorX, 112);
        EXPECT_EQ(volumeIndicator(), QPoint(c.indicatorX, 108)) << c.cursorX;
        EXPECT_EQ(device.volume, c.volume) << c.cursorX;
    }
    const std::uint32_t frameIndex = player().source.frameIndex();
    mouse(*window, QEvent::MouseButtonRelease, 0, 0);
    EXPECT_FALSE(window->volumeDragging);
    EXPECT_EQ(player().source.frameIndex(), frameIndex); // no seek
    mouse(*window, QEvent::MouseMove, 239, 112);         // no longer dragging
    EXPECT_EQ(device.volume, 0x03A803A8u);
}

TEST_F(DragTest, ThePressDecidesWhatIsDragged) {
    struct Case {
        const char* name;
        int x, y;
        bool seek, volume, windowMove;
    };
    const Case cases[] = {
        {"seek rectangle, top left", 7, 90, true, false, false},
        {"seek rectangle, last pixel", 207, 101, true, false, false},
        {"right of the seek rectangle", 208, 95, false, false, true},
        {"below the seek rectangle", 100, 102, false, false, true},
        {"volume rectangle, top left", 161, 108, false, true, false},
        {"volume rectangle, last pixel", 246, 119, false, true, false},
        {"right of the volume rectangle", 247, 110, false, false, true},
        {"spectrum", 120, 50, false, false, true},
    };
    for (const Case& c : cases) {
        const int movesBefore = window->windowMoves;
        player().resetPending = false;
        mouse(*window, QEvent::MouseButtonPress, c.x, c.y);
        EXPECT_EQ(window->seekDragging, c.seek) << c.name;
        EXPECT_EQ(window->volumeDragging, c.volume) << c.name;
        EXPECT_EQ(window->windowMoves - movesBefore, c.windowMove ? 1 : 0) << c.name;
        EXPECT_EQ(player().resetPending, !c.windowMove) << c.name;
        mouse(*window, QEvent::MouseButtonRelease, c.x, c.y);
    }
}

TEST_F(DragTest, TheSeekIndicatorCanBeGrabbedWhereItLeavesTheRectangle) {
    window->controlsRef().seekIndicator->moveTo(194, 90); // the timer's right end
    mouse(*window, QEvent::MouseButtonPress, 209, 95);
    EXPECT_TRUE(window->seekDragging);
    EXPECT_EQ(window->windowMoves, 0);
    mouse(*window, QEvent::MouseButtonRelease, 209, 95);
}

TEST_F(DragTest, APausedSeekTakesEffectWhenPlaybackResumes) {
    window->onCommand(2002); // pause
    mouse(*window, QEvent::MouseButtonPress, 100, 95);
    mouse(*window, QEvent::MouseButtonRelease, 100, 95);
    EXPECT_EQ(player().state, PlayerState::Paused);
    EXPECT_GT(device.queued(), 0u); // still queued until the resume
    EXPECT_TRUE(player().resetPending);
    window->onCommand(2001); // play resumes, dropping the queued audio first
    EXPECT_EQ(player().state, PlayerState::Playing);
    EXPECT_FALSE(player().resetPending);
}
