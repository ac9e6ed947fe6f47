/*
 * Checks keyboard focus over the skin's controls: walking them, clicking a focused button, moving
 * a focused indicator and opening the play list. ControlFocus works on the same core and view that
 * the tests inspect, so effects are read from the fake view's counters, the player and the volume
 * level. The return value of key matters as much as the effect, because false leaves the key to
 * the shortcuts. The windowKey test covers that whole route, focus first and shortcuts second.
 */
#include "ui/core/ControlFocus.h"
#include "tests/ui/core/ShellCoreTestSupport.h"
#include "ui/core/CommandId.h"
#include "ui/skin/IndicatorScale.h"

#include <vector>

namespace {

using namespace skin_layout;

// Records each id the focus handler reports, with 0 standing for no focus, so tests can check both
// how often it is called and when it stays silent.
class ControlFocusTest : public ShellCoreTest {
  protected:
    ControlFocusTest() {
        focus.setFocusHandler([this](int id) { told.push_back(id); });
    }

    ControlFocus focus{core, view};
    std::vector<int> told;
};

// Top row, the seek indicator, then the bottom row with Loop a pixel lower than its neighbours.
constexpr int kReadingOrder[] = {kAbout,    kMinimize, kExit,  kSeekIndicator,
                                 kPrevious, kPlay,     kPause, kStop,
                                 kNext,     kOpen,     kLoop,  kVolumeIndicator};

} // namespace

// Starts with no focus, so the first Tab lands on the first control. The walk then wraps at both
// ends, and Escape drops the focus.
TEST_F(ControlFocusTest, TabAndShiftTabWalkEveryControlInReadingOrderAndWrap) {
    // Ties the hand-written order to the control table: a control added to the table without a
    // place in the list fails here.
    ASSERT_EQ(std::size(kReadingOrder), kControls.size());
    for (const int id : kReadingOrder) {
        const std::size_t redrawsBefore = view.redrawn.size();
        EXPECT_TRUE(focus.key(FocusKey::Tab));
        EXPECT_EQ(focus.focused(), id);
        // The new mark is painted; so is where the old one was.
        ASSERT_GT(view.redrawn.size(), redrawsBefore);
        // The control that gained the focus has to be the last one redrawn. controlRect is asked
        // for the place, since an indicator's rectangle depends on where it currently stands.
        EXPECT_EQ(view.redrawn.back(), core.input().controlRect(*controlSpec(id)));
    }
    EXPECT_TRUE(focus.key(FocusKey::Tab));
    EXPECT_EQ(focus.focused(), kAbout) << "past the last control: the first";
    EXPECT_TRUE(focus.key(FocusKey::ShiftTab));
    EXPECT_EQ(focus.focused(), kVolumeIndicator) << "before the first: the last";
    EXPECT_TRUE(focus.key(FocusKey::ShiftTab));
    EXPECT_EQ(focus.focused(), kLoop);

    EXPECT_TRUE(focus.key(FocusKey::Escape));
    EXPECT_EQ(focus.focused(), 0);
    EXPECT_FALSE(focus.key(FocusKey::Escape)) << "nothing left to drop";
    EXPECT_TRUE(focus.key(FocusKey::ShiftTab));
    EXPECT_EQ(focus.focused(), kVolumeIndicator) << "from no focus Shift+Tab starts at the end";
    // Twelve steps in the loop, then Tab, two Shift+Tabs, the first Escape and the last Shift+Tab
    // make 17 reports. The refused Escape adds none.
    EXPECT_EQ(told.size(), std::size(kReadingOrder) + 5);
    EXPECT_EQ(told.back(), kVolumeIndicator);
}

TEST_F(ControlFocusTest, EnterOrSpaceClicksTheFocusedButton) {
    // The four counts are changes since the row began, while loop is the state expected
    // afterwards.
    struct Case {
        int id;
        FocusKey key;
        int abouts, minimizes, closes, menus;
        bool loop;
    } cases[] = {
        {kAbout, FocusKey::Enter, 1, 0, 0, 0, false},
        {kMinimize, FocusKey::Space, 0, 1, 0, 0, false},
        {kExit, FocusKey::Enter, 0, 0, 1, 0, false},
        {kOpen, FocusKey::Space, 0, 0, 0, 1, false},
        {kLoop, FocusKey::Enter, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        // A copy of the whole view serves as the baseline, because its counters keep growing from
        // row to row.
        const FakeShellView before = view;
        // Reset for each row, so that true can come only from the click on Loop.
        core.setLoopEnabled(false);
        focus.focus(c.id);
        EXPECT_TRUE(focus.key(c.key)) << c.id;
        EXPECT_EQ(view.abouts - before.abouts, c.abouts) << c.id;
        EXPECT_EQ(view.minimizes - before.minimizes, c.minimizes) << c.id;
        EXPECT_EQ(view.closes - before.closes, c.closes) << c.id;
        EXPECT_EQ(int(view.menus.size() - before.menus.size()), c.menus) << c.id;
        EXPECT_EQ(core.loopEnabled(), c.loop) << c.id;
    }

    ASSERT_TRUE(core.addToPlayList(plainTracks(1)[0]));
    // The added track is playing, so the two readings of Space can be told apart: a click on Stop
    // gives Stopped, the play/pause shortcut would give Paused.
    focus.focus(kStop);
    EXPECT_TRUE(focus.key(FocusKey::Space)) << "a focused button takes Space from play/pause";
    EXPECT_EQ(player.state(), PlayerState::Stopped);
    focus.focus(kPlay);
    EXPECT_TRUE(focus.key(FocusKey::Enter));
    EXPECT_EQ(player.state(), PlayerState::Playing);
}

TEST_F(ControlFocusTest, WithoutAFocusedButtonTheShortcutsKeepTheirKeys) {
    // Left and Right on the seek indicator are the shortcut's seek, Space on an indicator its
    // play/pause: the window passes what the focus does not take on to ControlInput.
    for (const int id : {0, int(kSeekIndicator), int(kVolumeIndicator)}) {
        focus.focus(id);
        EXPECT_FALSE(focus.key(FocusKey::Space)) << id;
        EXPECT_EQ(focus.key(FocusKey::Enter), false) << id;
    }
    // A focused button has no use for Left and Right either, so they are refused just as they are
    // without a focus.
    for (const int id : {0, int(kSeekIndicator), int(kPlay)}) {
        focus.focus(id);
        EXPECT_FALSE(focus.key(FocusKey::Left)) << id;
        EXPECT_FALSE(focus.key(FocusKey::Right)) << id;
    }
    focus.focus(0);
    EXPECT_FALSE(focus.key(FocusKey::PageUp));
    EXPECT_TRUE(view.menus.empty());
}

TEST_F(ControlFocusTest, ArrowsAndPageKeysMoveTheFocusedIndicator) {
    core.setVolumeLevel(32768);
    focus.focus(kVolumeIndicator);
    // Each row starts from the volume the previous one left: a step up, a step back, a page down,
    // a page back. Their order therefore matters.
    struct Case {
        FocusKey key;
        int volume;
    } volumeCases[] = {
        {FocusKey::Right, 32768 + ControlInput::kVolumeStep},
        {FocusKey::Left, 32768},
        {FocusKey::PageDown, 32768 - ControlFocus::kVolumePageSteps * ControlInput::kVolumeStep},
        {FocusKey::PageUp, 32768},
    };
    for (const Case& c : volumeCases) {
        EXPECT_TRUE(focus.key(c.key));
        EXPECT_EQ(core.volumeLevel(), c.volume);
        EXPECT_EQ(core.input().volumeX(), dragXForVolume(c.volume)) << "the indicator follows";
    }
    // Pages well past the top to show that the level is pinned at kMaxVolume and does not wrap or
    // overshoot.
    for (int i = 0; i < 20; ++i) {
        focus.key(FocusKey::PageUp);
    }
    EXPECT_EQ(core.volumeLevel(), kMaxVolume) << "held at the top";

    ASSERT_TRUE(core.addToPlayList(plainTracks(1)[0]));
    const double duration = player.durationSeconds();
    focus.focus(kSeekIndicator);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(focus.key(FocusKey::PageUp));
    }
    // Position counts tenths of a second, hence the division by 10. Five pages of a tenth each
    // reach half the track, about 0.6 s of 1.2 s, and the tolerance leaves room for rounding to
    // whole tenths.
    EXPECT_NEAR(player.position() / 10.0, duration * 5 * ControlFocus::kSeekPageFraction, 0.15);
    // From the position shown (whole tenths), a tenth of the track back.
    const double fromSeconds = player.position() / 10.0;
    EXPECT_TRUE(focus.key(FocusKey::PageDown));
    EXPECT_LT(player.position() / 10.0, fromSeconds);
    EXPECT_NEAR(player.position() / 10.0, fromSeconds - duration * ControlFocus::kSeekPageFraction,
                0.15);
}

TEST_F(ControlFocusTest, TheMenuKeyOpensThePlayListAtTheFocusedControl) {
    EXPECT_TRUE(focus.key(FocusKey::Menu));
    const Rect open = controlSpec(kOpen)->rect;
    ASSERT_EQ(view.menus.size(), 1u);
    EXPECT_EQ(view.menus.back(), (Rect{open.x, open.y, 1, 1})) << "no focus: at the Open button";

    // Half volume moves the indicator away from the ends of its track, so the menu's place has to
    // come from where it stands now.
    core.setVolumeLevel(kMaxVolume / 2);
    focus.focus(kVolumeIndicator);
    EXPECT_TRUE(focus.key(FocusKey::Menu));
    EXPECT_EQ(view.menus.back(), (Rect{core.input().volumeX(), kVolumeTrack.y(), 1, 1}))
        << "where the indicator is now";
}

TEST_F(ControlFocusTest, FocusingAnUnknownIdChangesNothing) {
    focus.focus(kLoop);
    // Focusing Loop was itself reported, so the record is emptied first. What follows covers two
    // silent cases: an unknown id, and the control that already has the focus.
    told.clear();
    focus.focus(4080);
    focus.focus(kLoop);
    EXPECT_EQ(focus.focused(), kLoop);
    EXPECT_TRUE(told.empty());
}

TEST_F(ControlFocusTest, WindowKeysGoToTheFocusFirstThenToTheShortcuts) {
    ASSERT_TRUE(core.addToPlayList(plainTracks(1)[0])); // playing from the start
    core.setVolumeLevel(32768);
    // volumeSteps is a change in units of kVolumeStep, and state is what the player shows after
    // the row. The rows share one player: the Space that pauses it in the fifth row is why the
    // later ones expect Paused, so reordering them changes the expected states.
    struct Case {
        const char* what;
        int focused;
        WindowKey key;
        bool shift;
        bool taken;
        int focusedAfter;
        int abouts, menus, volumeSteps;
        PlayerState state;
    } cases[] = {
        {"Shift+Tab walks back", 0, WindowKey::Tab, true, true, kVolumeIndicator, 0, 0, 0,
         PlayerState::Playing},
        {"F10 alone is not the menu", 0, WindowKey::F10, false, false, 0, 0, 0, 0,
         PlayerState::Playing},
        {"Shift+F10 is", 0, WindowKey::F10, true, true, 0, 0, 1, 0, PlayerState::Playing},
        {"Space clicks the focused button", kAbout, WindowKey::Space, false, true, kAbout, 1, 0, 0,
         PlayerState::Playing},
        {"Space over no button pauses", kSeekIndicator, WindowKey::Space, false, true,
         kSeekIndicator, 0, 0, 0, PlayerState::Paused},
        {"Up is the volume's, whatever is focused", kSeekIndicator, WindowKey::Up, false, true,
         kSeekIndicator, 0, 0, 1, PlayerState::Paused},
        {"Right moves the focused volume indicator", kVolumeIndicator, WindowKey::Right, false,
         true, kVolumeIndicator, 0, 0, 1, PlayerState::Paused},
        {"Page keys are the focus's only", 0, WindowKey::PageUp, false, false, 0, 0, 0, 0,
         PlayerState::Paused},
        {"Escape without a focus is nobody's", 0, WindowKey::Escape, false, false, 0, 0, 0, 0,
         PlayerState::Paused},
    };
    for (const Case& c : cases) {
        // The focus is set before the baseline is taken, so the differences below belong to the
        // key alone.
        focus.focus(c.focused);
        const FakeShellView before = view;
        const int volumeBefore = core.volumeLevel();
        EXPECT_EQ(focus.windowKey(c.key, c.shift), c.taken) << c.what;
        EXPECT_EQ(focus.focused(), c.focusedAfter) << c.what;
        EXPECT_EQ(view.abouts - before.abouts, c.abouts) << c.what;
        EXPECT_EQ(int(view.menus.size() - before.menus.size()), c.menus) << c.what;
        EXPECT_EQ(core.volumeLevel() - volumeBefore, c.volumeSteps * ControlInput::kVolumeStep)
            << c.what;
        EXPECT_EQ(player.state(), c.state) << c.what;
    }

    // Left and Right over a focused button are the shortcuts' seek.
    focus.focus(kPlay);
    EXPECT_TRUE(focus.windowKey(WindowKey::Right, false)); // past the end of a 1.2 s track
    EXPECT_NEAR(player.position() / 10.0, player.durationSeconds(), 0.1);
    // From the end of so short a track one seek back would pass the start, so the position is
    // pinned at 0.
    EXPECT_TRUE(focus.windowKey(WindowKey::Left, false));
    EXPECT_EQ(player.position(), 0);
}
