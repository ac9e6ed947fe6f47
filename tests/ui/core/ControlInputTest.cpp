/*
 * Feeds pointer, wheel and key events to the core's ControlInput and checks what they do to the
 * player, the volume and the fake view. A press picks the target, moves update it and the release
 * finishes it. The two indicators differ in timing: the volume reaches the device with each move,
 * while a seek waits for the release. Coordinates are skin pixels, and during a drag the cursor is
 * kGripOffset to the right of the indicator's position.
 */
#include "tests/ui/core/ShellCoreTestSupport.h"
#include "ui/core/CommandId.h"

namespace {

using skin_layout::kGripOffset;

// The id has to be one of the skin's controls, as the result of the lookup is used without a
// check.
skin_layout::Rect buttonRect(int id) {
    return skin_layout::controlSpec(id)->rect;
}

} // namespace

TEST_F(ShellCoreTest, AButtonActsOnReleaseOverItOnly) {
    const skin_layout::Rect loop = buttonRect(command::kLoop);
    core.input().press(PointerButton::Left, loop.x + 1, loop.y + 1);
    EXPECT_EQ(core.input().pressedButton(), command::kLoop);
    core.input().move(0, 0); // off the button: shown released, and releasing there does nothing
    EXPECT_EQ(core.input().pressedButton(), 0);
    core.input().release(PointerButton::Left, 0, 0);
    EXPECT_FALSE(core.loopEnabled());

    // The release is at another pixel than the press but still over the button, which is enough
    // for a click.
    core.input().press(PointerButton::Left, loop.x + 1, loop.y + 1);
    core.input().release(PointerButton::Left, loop.x + 2, loop.y + 2);
    EXPECT_TRUE(core.loopEnabled());
    EXPECT_EQ(core.input().pressedButton(), 0);
}

TEST_F(ShellCoreTest, APressDragsAnIndicatorMovesTheWindowOrOpensTheList) {
    // The coordinates choose the target for the left button, while the right and middle buttons
    // are told apart before that: the last row presses on the seek track and still starts no drag.
    struct Case {
        const char* name;
        PointerButton button;
        int x, y;
        bool seek, volume;
        int windowMoves, menus;
    } cases[] = {
        {"seek track", PointerButton::Left, 100, 95, true, false, 0, 0},
        {"seek track's right end", PointerButton::Left, 207, 101, true, false, 0, 0},
        {"volume track", PointerButton::Left, 200, 110, false, true, 0, 0},
        {"spectrum: the window moves", PointerButton::Left, 100, 50, false, false, 1, 0},
        {"right button: the play list at the cursor", PointerButton::Right, 100, 50, false, false,
         0, 1},
        {"middle button: nothing", PointerButton::Other, 100, 95, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        FakeShellView before = view;
        core.input().press(c.button, c.x, c.y);
        EXPECT_EQ(core.input().seekDragging(), c.seek) << c.name;
        EXPECT_EQ(core.input().volumeDragging(), c.volume) << c.name;
        EXPECT_EQ(view.windowMoves - before.windowMoves, c.windowMoves) << c.name;
        EXPECT_EQ(int(view.menus.size() - before.menus.size()), c.menus) << c.name;
        core.input().release(c.button, c.x, c.y);
        // For the left-button rows this is a second release with no press before it, which must
        // leave everything idle.
        core.input().release(PointerButton::Left, c.x, c.y);
        EXPECT_FALSE(core.input().seekDragging() || core.input().volumeDragging()) << c.name;
    }
    // The middle-button row opens no menu, so the last entry is still the right-button one: a
    // single pixel at the cursor.
    EXPECT_EQ(view.menus.back(), (skin_layout::Rect{100, 50, 1, 1}));
}

TEST_F(ShellCoreTest, DraggingTheVolumeSetsItAsTheIndicatorMoves) {
    struct Case {
        int cursorX;
        int indicatorX;
        // The level fills both 16-bit halves of the word. The indicator travels from 161 to 231,
        // so at 196 it has covered 35 of 70 pixels: 65535 * 35 / 70 is 32767.5, cut to 32767, or
        // 0x7FFF in each half.
        std::uint32_t deviceWord;
    } cases[] = {
        {161 + kGripOffset, 161, 0},
        {231 + kGripOffset, 231, 0xFFFFFFFF},
        {0, 161, 0},                          // past the left edge: pinned
        {400, 231, 0xFFFFFFFF},               // past the right edge
        {196 + kGripOffset, 196, 0x7FFF7FFF}, // 35 of 70 pixels: 32767
    };
    core.input().press(PointerButton::Left, 200, 110);
    for (const Case& c : cases) {
        core.input().move(c.cursorX, 110);
        EXPECT_EQ(core.input().volumeX(), c.indicatorX) << c.cursorX;
        // Checked while the button is still down, so the device has to follow each move and not
        // the release.
        EXPECT_EQ(device.volume, c.deviceWord) << c.cursorX;
    }
    core.input().release(PointerButton::Left, 0, 110);
}

TEST_F(ShellCoreTest, ReleasingTheSeekIndicatorSeeksToWhereItIs) {
    ASSERT_TRUE(core.addToPlayList(plainTracks(1)[0]));
    const double duration = player.durationSeconds();
    ASSERT_GT(duration, 1);
    // Half the travel from the track's left end, turned into a cursor position below by adding the
    // grip offset.
    const int middle = skin_layout::kSeekTrack.minX() + skin_layout::kSeekTrack.dragTravel() / 2;
    core.input().press(PointerButton::Left, 20, 95);
    EXPECT_TRUE(player.dropsQueuedAudioOnResume());
    core.input().move(middle + kGripOffset, 300); // the cursor may leave the track
    EXPECT_EQ(core.input().seekX(), middle);
    EXPECT_EQ(player.position(), 0) << "the seek waits for the release";
    // Released far from the indicator on purpose: the seek goes by where the indicator stands, not
    // by the cursor.
    core.input().release(PointerButton::Left, 0, 0);
    // The travel is 185 pixels from x = 7, so the middle is 7 + 92 = 99, and 92 / 185 of a 1.2 s
    // track is about 0.6 s.
    EXPECT_NEAR(player.position() / 10.0, duration * (middle - 7) / 185.0, 0.1);
    EXPECT_EQ(player.state(), PlayerState::Playing);
}

TEST_F(ShellCoreTest, KeysAndTheWheelPlaySeekAndChangeTheVolume) {
    ASSERT_TRUE(core.addToPlayList(plainTracks(1)[0]));
    EXPECT_TRUE(core.input().key(ControlKey::Space));
    EXPECT_EQ(player.state(), PlayerState::Paused);
    EXPECT_TRUE(core.input().key(ControlKey::Space));
    EXPECT_EQ(player.state(), PlayerState::Playing);

    EXPECT_TRUE(core.input().key(ControlKey::Right)); // past the end of a 1.2 s track: its end
    EXPECT_NEAR(player.position() / 10.0, player.durationSeconds(), 0.1);
    // One seek back from the end is longer than the track, so it stops at 0.
    EXPECT_TRUE(core.input().key(ControlKey::Left));
    EXPECT_EQ(player.position(), 0);

    core.setVolumeLevel(32768);
    EXPECT_TRUE(core.input().key(ControlKey::Down));
    EXPECT_EQ(core.volumeLevel(), 32768 - ControlInput::kVolumeStep);
    // Two notches up from one step below the start end one step above it, so each notch is worth
    // one key step. The wheel counts here because the cursor is over the volume track.
    EXPECT_TRUE(core.input().wheel(200, 110, 2));
    EXPECT_EQ(core.volumeLevel(), 32768 + ControlInput::kVolumeStep);
    EXPECT_FALSE(core.input().wheel(100, 50, 1)) << "over the spectrum";
    EXPECT_EQ(core.volumeLevel(), 32768 + ControlInput::kVolumeStep);
}
