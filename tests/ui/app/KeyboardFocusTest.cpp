/*
 * Sends key presses to the player window and checks what follows: which control has the focus,
 * what GTK draws and what the player or the dialogs did. The drawing checks compare whole-window
 * snapshots from drawn(), taken before and after the keys, so the focus mark may change one
 * button's rectangle and nothing else.
 */
#include "AppTestSupport.h"
#include "ui/core/CommandId.h"
#include "ui/skin/FocusMark.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/SkinLayout.h"

#include <cairo.h>

namespace {

using namespace skin_layout;

class KeyboardFocusTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
        window->show();
    }

    // The window as GTK draws it.
    Surface drawn() {
        cairo_surface_t* target =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWindowWidth, kWindowHeight);
        cairo_t* cr = cairo_create(target);
        gtk_widget_draw(window->canvasWidget(), cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(target);
        Surface shown(kWindowWidth, kWindowHeight);
        const unsigned char* data = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                // The stride counts bytes, so the row offset is applied before the cast to Pixel.
                // RGB24 leaves the top byte undefined, and setting it to 0xFF makes the pixels
                // comparable with composed ones.
                shown.setPixel(
                    x, y,
                    reinterpret_cast<const Pixel*>(data + std::ptrdiff_t(y) * stride)[x] |
                        0xFF000000u);
            }
        }
        cairo_surface_destroy(target);
        return shown;
    }
};

} // namespace

TEST_F(KeyboardFocusTest, TabShowsTheMarkInTheSkinsTextColourAndEnterClicks) {
    // Taken before any key, this serves both as the expected picture outside the button and as the
    // final state after Escape.
    const Surface unfocused = drawn();
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Tab));
    // The second Tab lands on Minimize; Shift+Tab further down steps back to About, the stop
    // before it.
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Tab));
    ASSERT_EQ(window->keyboardFocus().focused(), kMinimize);

    const Rect minimize = controlSpec(kMinimize)->rect;
    // The expected button is composed on its own in the released state, so its pixels count from
    // its own corner: window pixel (minimize.x, minimize.y) is (0, 0) here.
    Surface marked = composeControl(window->skinRef(), minimize,
                                    sheetXForControl(kMinimize, player().state(), false), false);
    drawFocusMark(marked, focusMarkColour(window->skinRef()));
    const Surface shown = drawn();
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const Pixel want = minimize.contains(x, y)
                                   ? marked.pixel(x - minimize.x, y - minimize.y)
                                   : unfocused.pixel(x, y);
            ASSERT_EQ(shown.pixel(x, y), want) << x << "," << y;
        }
    }
    // The loop would also pass if drawing the mark changed nothing, so a visible difference is
    // required separately.
    EXPECT_NE(shown, unfocused);
    EXPECT_EQ(shown.pixel(minimize.x, minimize.y), focusMarkColour(window->skinRef()));

    // Shift+Tab as X11 reports it, then Enter on About.
    EXPECT_TRUE(window->keyPressed(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK));
    ASSERT_EQ(window->keyboardFocus().focused(), kAbout);
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Return));
    EXPECT_EQ(dialogs.abouts, 1);
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Escape));
    EXPECT_EQ(drawn(), unfocused) << "no mark left behind";
}

TEST_F(KeyboardFocusTest, SpacePlaysWithoutFocusAndTheMenuKeysOpenThePlayList) {
    // Adding to an idle player starts the track, which is why the first Space pauses it.
    ASSERT_TRUE(shell().addToPlayList(plainTracks(1)[0]));
    EXPECT_TRUE(window->keyPressed(GDK_KEY_space));
    EXPECT_EQ(player().state(), PlayerState::Paused);
    // With Stop focused, the same key clicks that button instead of resuming the paused track.
    window->keyboardFocus().focus(kStop);
    EXPECT_TRUE(window->keyPressed(GDK_KEY_space));
    EXPECT_EQ(player().state(), PlayerState::Stopped);

    // At the focused control: the Stop button.
    const Rect stop = controlSpec(kStop)->rect;
    for (const auto& [key, modifiers] : {std::pair<guint, guint>{GDK_KEY_Menu, 0},
                                         std::pair<guint, guint>{GDK_KEY_F10, GDK_SHIFT_MASK}}) {
        // Cleared in each round so that the second key cannot pass on the menu opened by the
        // first.
        window->poppedMenu = nullptr;
        EXPECT_TRUE(window->keyPressed(key, modifiers)) << key;
        EXPECT_NE(window->poppedMenu, nullptr) << key;
        EXPECT_EQ(window->popupAnchor, (Rect{stop.x, stop.y, 1, 1})) << key;
    }
    EXPECT_FALSE(window->keyPressed(GDK_KEY_F10)) << "F10 alone is not ours";
}
