/*
 * Checks what an ATK client reads from and does to the window's drawing area. The fixture shows
 * the real window on a fake device and indexes the canvas's children by accessible name. The tests
 * look children up there, act through ATK or through the player, and compare the result with the
 * shell, the player and the device. Signal counters owned by the fixture tell how often a change
 * was announced. Clicks take effect only once the main loop runs, while value and focus changes
 * are checked straight after the call.
 */
#include "AppTestSupport.h"
#include "ui/accessibility/WindowAccess.h"
#include "ui/core/CommandId.h"
#include "ui/skin/SkinLayout.h"

#include <map>
#include <string>

namespace {

using namespace skin_layout;

// The window's ATK objects as a client in the process sees them (no bridge needed).
class AccessibleControlsTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
        window->show();
        canvas = gtk_widget_get_accessible(window->canvasWidget());
        for (int i = 0; i < atk_object_get_n_accessible_children(canvas); ++i) {
            AtkObject* child = atk_object_ref_accessible_child(canvas, i);
            // Borrowed pointers keyed by name: of two children with the same name, the later one
            // would replace the earlier.
            byName[atk_object_get_name(child)] = child;
            g_object_unref(child); // the window keeps it
        }
    }

    bool hasState(AtkObject* object, AtkStateType state) {
        AtkStateSet* states = atk_object_ref_state_set(object);
        const bool has = atk_state_set_contains_state(states, state);
        g_object_unref(states);
        return has;
    }

    // Counts the signal `name` on `object` for the rest of the test.
    int* count(AtkObject* object, const char* name) {
        // Each counter has its own heap block because the signal handler keeps its address, which
        // must not move when the vector grows.
        counts.push_back(std::make_unique<int>(0));
        // The swapped form passes the counter as first argument, so one lambda fits signals with
        // different argument lists.
        g_signal_connect_swapped(object, name, G_CALLBACK(+[](int* n) { ++*n; }),
                                 counts.back().get());
        return counts.back().get();
    }

    AtkObject* canvas = nullptr;
    std::map<std::string, AtkObject*> byName;
    std::vector<std::unique_ptr<int>> counts;
};

} // namespace

TEST_F(AccessibleControlsTest, EveryControlIsAChildWithItsRoleNameAndPlace) {
    ASSERT_EQ(atk_object_get_n_accessible_children(canvas), WindowAccess::kItemCount);
    EXPECT_EQ(atk_object_get_role(canvas), ATK_ROLE_DRAWING_AREA);
    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(spec.text);
        // Checked before the lookup below, since operator[] would insert a null object for a
        // missing name.
        ASSERT_TRUE(byName.count(spec.text));
        AtkObject* child = byName[spec.text];
        // Three cases: anything that is not a button is a slider, kLoop is a toggle button because
        // it stays on or off, and other buttons are push buttons.
        const AtkRole role = !spec.isButton     ? ATK_ROLE_SLIDER
                             : spec.id == kLoop ? ATK_ROLE_TOGGLE_BUTTON
                                                : ATK_ROLE_PUSH_BUTTON;
        EXPECT_EQ(atk_object_get_role(child), role);
        EXPECT_EQ(atk_object_get_parent(child), canvas);
        EXPECT_EQ(ATK_IS_ACTION(child), spec.isButton);
        EXPECT_EQ(ATK_IS_VALUE(child), !spec.isButton);
        gint x = 0, y = 0, width = 0, height = 0;
        atk_component_get_extents(ATK_COMPONENT(child), &x, &y, &width, &height, ATK_XY_WINDOW);
        EXPECT_EQ((Rect{x, y, width, height}), window->shell().input().controlRect(spec));
        EXPECT_TRUE(hasState(child, ATK_STATE_FOCUSABLE));
    }
    gint x = 0, y = 0, width = 0, height = 0;
    // A missing name gives null here, which the assertion stops before ATK is called on it.
    AtkObject* spectrum = byName["Spectrum"];
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(atk_object_get_role(spectrum), ATK_ROLE_IMAGE);
    atk_component_get_extents(ATK_COMPONENT(spectrum), &x, &y, &width, &height, ATK_XY_WINDOW);
    EXPECT_EQ((Rect{x, y, width, height}), kSpectrumArea);
}

TEST_F(AccessibleControlsTest, ClicksValuesAndTheFocusActAndAreNotified) {
    ASSERT_TRUE(shell().addToPlayList(plainTracks(1)[0]));
    AtkObject* loop = byName["Loop"];
    int* checkedChanges = count(loop, "state-change::checked");
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(loop), 0));
    EXPECT_FALSE(shell().loopEnabled()) << "the click runs after the client's call";
    runPending();
    EXPECT_TRUE(shell().loopEnabled());
    window->onTimer();
    EXPECT_TRUE(hasState(loop, ATK_STATE_CHECKED));
    EXPECT_EQ(*checkedChanges, 1);

    AtkObject* volume = byName["Volume"];
    int* volumeChanges = count(volume, "property-change::accessible-value");
    atk_value_set_value(ATK_VALUE(volume), 50);
    // Both 16-bit halves hold 0x8000, which is 32768, half of the 65536 steps.
    EXPECT_EQ(device.volume, 0x80008000u);
    EXPECT_EQ(*volumeChanges, 1);
    gdouble value = 0;
    gchar* text = nullptr;
    atk_value_get_value_and_text(ATK_VALUE(volume), &value, &text);
    // A level of 0x8000 out of 0xFFFF is about 50.0008 percent, so an exact comparison could fail.
    EXPECT_NEAR(value, 50, 0.01);
    EXPECT_STREQ(text, "50 %");
    g_free(text);

    AtkObject* stop = byName["Stop"];
    int* focusChanges = count(stop, "state-change::focused");
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(stop)));
    EXPECT_EQ(window->keyboardFocus().focused(), kStop);
    EXPECT_TRUE(hasState(stop, ATK_STATE_FOCUSED));
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Tab));
    EXPECT_FALSE(hasState(stop, ATK_STATE_FOCUSED));
    EXPECT_EQ(*focusChanges, 2) << "focused, then not";
}

TEST_F(AccessibleControlsTest, TheSeekValueIsNotifiedAtMostOnceASecondWhilePlaying) {
    ASSERT_TRUE(shell().addToPlayList(longTrack()));
    AtkObject* seek = byName["Progress Indicator"];
    int* changes = count(seek, "property-change::accessible-value");
    // The limit is one of real time, and the fake device can play faster than that, so the clock
    // is read rather than the position.
    const gint64 start = g_get_monotonic_time();
    int moves = 0;
    for (int tick = 0; tick < 30; ++tick) {
        const std::int32_t before = player().position();
        // Zero means nothing was left to play, so the loop ends early on a short track.
        if (device.playAll(2) == 0) {
            break;
        }
        window->onTimer();
        moves += player().position() != before ? 1 : 0;
    }
    const double seconds = double(g_get_monotonic_time() - start) / 1e6;
    // With too few moves the upper limit below would hold even if every move were announced.
    ASSERT_GE(moves, 3) << "the position hardly moved";
    EXPECT_GE(*changes, 1);
    // One change may come at once, then one per full second: a loop of 0.2 s allows 1, one of 2.5
    // s allows 3.
    EXPECT_LE(*changes, 1 + int(seconds)) << moves << " moves in " << seconds << " s";
    // Where a client asks, it reads the position now.
    gdouble value = 0;
    atk_value_get_value_and_text(ATK_VALUE(seek), &value, nullptr);
    // The position counts tenths of a second and the accessible value seconds, so 25 reads as 2.5.
    EXPECT_DOUBLE_EQ(value, player().position() / 10.0);
}

TEST_F(AccessibleControlsTest, TheLabelsReadWhatTheWindowShows) {
    ASSERT_TRUE(shell().addToPlayList(plainTracks(1)[0]));
    AtkObject* title = nullptr;
    AtkObject* time = nullptr;
    for (int i = 0; i < atk_object_get_n_accessible_children(canvas); ++i) {
        AtkObject* child = atk_object_ref_accessible_child(canvas, i);
        gint x = 0, y = 0, width = 0, height = 0;
        atk_component_get_extents(ATK_COMPONENT(child), &x, &y, &width, &height, ATK_XY_WINDOW);
        // Both labels share a role, so the place tells them apart: the one filling kTitleArea is
        // the title, any other is taken as the time.
        if (atk_object_get_role(child) == ATK_ROLE_LABEL) {
            (Rect{x, y, width, height} == kTitleArea ? title : time) = child;
        }
        g_object_unref(child);
    }
    ASSERT_NE(title, nullptr);
    ASSERT_NE(time, nullptr);
    gchar* text = atk_text_get_text(ATK_TEXT(title), 0, -1);
    // Searching backwards from 0 can match only at the start, so this tests the prefix and leaves
    // the rest of the line free.
    EXPECT_EQ(std::string(text).rfind("a.mp3  <0:01>", 0), 0u) << text;
    // ATK counts characters, not bytes, so a UTF-8 character of several bytes counts once.
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(title)), gint(g_utf8_strlen(text, -1)));
    g_free(text);
    // The end offset is exclusive: 0 to 5 gives the five characters of the file name.
    text = atk_text_get_text(ATK_TEXT(title), 0, 5);
    EXPECT_STREQ(text, "a.mp3");
    g_free(text);
    text = atk_text_get_text(ATK_TEXT(time), 0, -1);
    EXPECT_STREQ(text, "0:00");
    g_free(text);
}
