#include "AppTestSupport.h"

#include "ui/core/CommandId.h"
#include "ui/skin/SkinLayout.h"

#include <cairo.h>

namespace {

class DragTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
        window->show();
        ASSERT_TRUE(shell().addToPlayList(plainTracks(1)[0]));
        ASSERT_EQ(player().state(), PlayerState::Playing);
    }
    int seekIndicator() { return window->shell().input().seekX(); }
    int volumeIndicator() { return window->shell().input().volumeX(); }
};

} // namespace

TEST_F(DragTest, TheSeekIndicatorIsPinnedAtBothEndsAndSeeksOnRelease) {
    // The indicator's travel is the track's samples: the target sample, its frame and the
    // position shown follow from the sample count.
    const std::uint64_t samples = player().totalSamples();
    const std::uint64_t rate = std::uint64_t(player().format().sampleRate);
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
        {"middle", 8 + 7 + 92, 99, static_cast<std::uint64_t>(92.0 / 185 * double(samples))},
    };
    for (const Case& c : cases) {
        window->shell().onCommand(2003); // stop, then play: a full queue at the start
        window->shell().onCommand(2001);
        ASSERT_GT(device.queued(), 0u) << c.name;
        window->shell().onCommand(2002); // pause and resume: no drop is pending
        window->shell().onCommand(2002);
        ASSERT_FALSE(player().dropsQueuedAudioOnResume()) << c.name;
        mouse(*window, GDK_BUTTON_PRESS, 100, 95);
        EXPECT_TRUE(window->shell().input().seekDragging()) << c.name;
        EXPECT_TRUE(player().dropsQueuedAudioOnResume()) << c.name;
        EXPECT_EQ(seekIndicator(), 92) << c.name; // jumps to the cursor at once
        mouse(*window, GDK_MOTION_NOTIFY, c.releaseX, 300);
        EXPECT_EQ(seekIndicator(), c.indicatorX) << c.name;
        mouse(*window, GDK_BUTTON_RELEASE, c.releaseX, 300);
        EXPECT_FALSE(window->shell().input().seekDragging()) << c.name;
        // The frame the player seeks to is its own affair (tests/playback): the window gives
        // the fraction, and the position shows its sample at once.
        EXPECT_EQ(player().position(), static_cast<std::int32_t>(c.sample * 10 / rate)) << c.name;
        // Playing: the queued audio was dropped, the returned buffers refill from there.
        EXPECT_EQ(device.queued(), 0u) << c.name;
        EXPECT_EQ(player().state(), PlayerState::Playing) << c.name;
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
    mouse(*window, GDK_BUTTON_PRESS, 200, 112);
    ASSERT_TRUE(window->shell().input().volumeDragging());
    EXPECT_FALSE(window->shell().input().seekDragging());
    for (const Case& c : moves) {
        mouse(*window, GDK_MOTION_NOTIFY, c.cursorX, 112);
        EXPECT_EQ(volumeIndicator(), c.indicatorX) << c.cursorX;
        EXPECT_EQ(device.volume, c.volume) << c.cursorX;
    }
    const std::int32_t position = player().position();
    const std::size_t queued = device.queued();
    mouse(*window, GDK_BUTTON_RELEASE, 0, 0);
    EXPECT_FALSE(window->shell().input().volumeDragging());
    EXPECT_EQ(player().position(), position); // no seek: nothing dropped, nothing moved
    EXPECT_EQ(device.queued(), queued);
    mouse(*window, GDK_MOTION_NOTIFY, 239, 112); // no longer dragging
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
        window->shell().onCommand(2002); // pause and resume: no drop is pending
        window->shell().onCommand(2002);
        mouse(*window, GDK_BUTTON_PRESS, c.x, c.y);
        EXPECT_EQ(window->shell().input().seekDragging(), c.seek) << c.name;
        EXPECT_EQ(window->shell().input().volumeDragging(), c.volume) << c.name;
        EXPECT_EQ(window->windowMoves - movesBefore, c.windowMove ? 1 : 0) << c.name;
        EXPECT_EQ(player().dropsQueuedAudioOnResume(), !c.windowMove) << c.name;
        mouse(*window, GDK_BUTTON_RELEASE, c.x, c.y);
    }
}

TEST_F(DragTest, AnIndicatorCanBeGrabbedWhereItLeavesItsArea) {
    // Full volume places the indicator at 233, two pixels over the area's right bevel; the
    // seek indicator goes there by the timer alike.
    device.volume = 0xFFFFFFFFu;
    makeWindow();
    window->show();
    ASSERT_EQ(volumeIndicator(), 233);
    mouse(*window, GDK_BUTTON_PRESS, 248, 112);
    EXPECT_TRUE(window->shell().input().volumeDragging());
    EXPECT_EQ(window->windowMoves, 0);
    mouse(*window, GDK_BUTTON_RELEASE, 248, 112);
}

TEST_F(DragTest, APausedSeekTakesEffectWhenPlaybackResumes) {
    window->shell().onCommand(2002); // pause
    mouse(*window, GDK_BUTTON_PRESS, 100, 95);
    mouse(*window, GDK_BUTTON_RELEASE, 100, 95);
    EXPECT_EQ(player().state(), PlayerState::Paused);
    EXPECT_GT(device.queued(), 0u); // still queued until the resume
    EXPECT_TRUE(player().dropsQueuedAudioOnResume());
    window->shell().onCommand(2001); // play resumes, dropping the queued audio first
    EXPECT_EQ(player().state(), PlayerState::Playing);
    EXPECT_FALSE(player().dropsQueuedAudioOnResume());
}

TEST_F(DragTest, ButtonsActOnReleaseOverThemAndCarryTheirTooltips) {
    using namespace skin_layout;
    for (const ControlSpec& spec : kControls) {
        const int x = spec.rect.x + spec.rect.width / 2;
        const int y = spec.rect.y + spec.rect.height / 2;
        if (spec.isButton) {
            ASSERT_NE(ControlInput::tooltipAt(x, y), nullptr) << spec.text;
            EXPECT_STREQ(ControlInput::tooltipAt(x, y), spec.text);
            EXPECT_STREQ(ControlInput::tooltipAt(spec.rect.x, spec.rect.y), spec.text);
        } else {
            EXPECT_EQ(ControlInput::tooltipAt(x, y), nullptr) << spec.text; // the indicators
        }
    }
    EXPECT_EQ(ControlInput::tooltipAt(120, 50), nullptr); // the spectrum

    const Rect loop = controlSpec(command::kLoop)->rect;
    mouse(*window, GDK_BUTTON_PRESS, loop.x + 1, loop.y + 1);
    EXPECT_EQ(window->shell().input().pressedButton(), command::kLoop);
    EXPECT_FALSE(window->shell().loopEnabled()) << "acts on release";
    mouse(*window, GDK_BUTTON_RELEASE, loop.x + 1, loop.y + 1);
    EXPECT_TRUE(window->shell().loopEnabled());
    EXPECT_EQ(window->shell().input().pressedButton(), 0);

    // Pressed, then left: drawn up again, and the release does nothing.
    mouse(*window, GDK_BUTTON_PRESS, loop.x + 1, loop.y + 1);
    mouse(*window, GDK_MOTION_NOTIFY, loop.x - 5, loop.y + 1);
    EXPECT_EQ(window->shell().input().pressedButton(), 0);
    mouse(*window, GDK_MOTION_NOTIFY, loop.x + 2, loop.y + 2); // back over it
    EXPECT_EQ(window->shell().input().pressedButton(), command::kLoop);
    mouse(*window, GDK_MOTION_NOTIFY, loop.x - 5, loop.y + 1);
    mouse(*window, GDK_BUTTON_RELEASE, loop.x - 5, loop.y + 1);
    EXPECT_TRUE(window->shell().loopEnabled());
    EXPECT_EQ(window->windowMoves, 0);

    const Rect stop = controlSpec(command::kStop)->rect;
    mouse(*window, GDK_BUTTON_PRESS, stop.x + 3, stop.y + 3);
    mouse(*window, GDK_BUTTON_RELEASE, stop.x + 3, stop.y + 3);
    EXPECT_EQ(player().state(), PlayerState::Stopped);
}

TEST_F(DragTest, TheWindowPaintsThePictureWithEveryControlAtItsPlace) {
    using namespace skin_layout;
    window->onTimer();
    const Rect play = controlSpec(command::kPlay)->rect;
    mouse(*window, GDK_BUTTON_PRESS, play.x + 2, play.y + 2); // held down: drawn pressed
    cairo_surface_t* target =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWindowWidth, kWindowHeight);
    cairo_t* cr = cairo_create(target);
    gtk_widget_draw(window->canvasWidget(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);

    const ControlLook look{player().state(), window->shell().loopEnabled()};
    const Surface expected =
        composeWindow(window->skinRef(), look, seekIndicator(), volumeIndicator());
    const Surface pressed = composeControl(window->skinRef(), play,
                                           sheetXForControl(kPlay, look.playerState, false), true);
    const unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const Pixel shown =
                reinterpret_cast<const Pixel*>(data + std::ptrdiff_t(y) * stride)[x] | 0xFF000000u;
            const Pixel want =
                play.contains(x, y) ? pressed.pixel(x - play.x, y - play.y) : expected.pixel(x, y);
            ASSERT_EQ(shown, want) << x << "," << y;
        }
    }
    cairo_surface_destroy(target);
    mouse(*window, GDK_BUTTON_RELEASE, 0, 0);
}

TEST_F(DragTest, TheTimerPaintsItsChangesIntoTheShownWindowAtOnce) {
    using namespace skin_layout;
    // Shown and drawn once by GTK.
    GdkWindow* shown = gtk_widget_get_window(window->canvasWidget());
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < 1000 && !gdk_window_is_viewable(shown); ++i) {
        runPending();
    }
    ASSERT_TRUE(gdk_window_is_viewable(shown));
    // Other tests' windows come and go on the same X server, centred or at its top left: this
    // one goes to the bottom right corner and on top before each read, so that what is read is
    // its own pixels.
    GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(shown));
    gtk_window_move(GTK_WINDOW(gtk_widget_get_toplevel(window->canvasWidget())),
                    gdk_window_get_width(root) - kWindowWidth,
                    gdk_window_get_height(root) - kWindowHeight);
    gdk_display_sync(gdk_window_get_display(shown));
    runPending();
    // What the X server shows, as the window's pixels.
    const auto screen = [shown] {
        gdk_window_raise(gdk_window_get_toplevel(shown));
        gdk_display_sync(gdk_window_get_display(shown));
        GdkPixbuf* read = gdk_pixbuf_get_from_window(shown, 0, 0, kWindowWidth, kWindowHeight);
        std::vector<Pixel> pixels;
        if (read == nullptr) {
            return pixels;
        }
        const guchar* data = gdk_pixbuf_get_pixels(read);
        const int stride = gdk_pixbuf_get_rowstride(read);
        const int channels = gdk_pixbuf_get_n_channels(read);
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                const guchar* p = data + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * channels;
                pixels.push_back(Pixel(p[0]) << 16 | Pixel(p[1]) << 8 | Pixel(p[2]));
            }
        }
        g_object_unref(read);
        return pixels;
    };
    const std::vector<Pixel> before = screen();
    ASSERT_EQ(before.size(), std::size_t(kWindowWidth * kWindowHeight));

    // Played audio moves the bars, the time and now and then the seek indicator (a control,
    // drawn over the window picture); after each tick the X server is read back without the
    // main loop running in between, so only the tick itself can have painted what it shows.
    std::vector<Pixel> last = before;
    int ticksMovingTheIndicator = 0;
    for (int tick = 0; tick < 60 && ticksMovingTheIndicator < 2; ++tick) {
        SCOPED_TRACE(tick);
        const int seekBefore = seekIndicator();
        if (device.playAll(4) == 0) {
            break;
        }
        window->onTimer();
        if (player().state() != PlayerState::Playing) {
            break; // the track's end repaints the buttons through GTK, not in a tick
        }
        ticksMovingTheIndicator += seekIndicator() != seekBefore ? 1 : 0;
        const std::vector<Pixel> after = screen();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(tick > 0 || after != last) << "the first tick changed nothing on the screen";
        const Surface expected = composeWindow(
            window->skinRef(), ControlLook{player().state(), window->shell().loopEnabled()},
            seekIndicator(), volumeIndicator());
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                ASSERT_EQ(after[std::size_t(y * kWindowWidth + x)],
                          expected.pixel(x, y) & 0xFFFFFFu)
                    << x << "," << y;
            }
        }
        last = after;
    }
    EXPECT_GE(ticksMovingTheIndicator, 1) << "the seek indicator never moved within a tick";
}

TEST_F(DragTest, TheShownWindowGetsItsIconOnceItHasBeenPainted) {
    GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(window->canvasWidget()));
    runPending();
    // What a desktop reads: _NET_WM_ICON on the window, each size as width, height and pixels.
    GdkAtom type = nullptr;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    ASSERT_TRUE(gdk_property_get(shown, gdk_atom_intern_static_string("_NET_WM_ICON"),
                                 gdk_atom_intern_static_string("CARDINAL"), 0, G_MAXLONG, FALSE,
                                 &type, &format, &length, &data));
    ASSERT_EQ(format, 32);
    // Format 32 comes as C longs.
    const auto* values = reinterpret_cast<const long*>(data);
    const std::size_t count = std::size_t(length) / sizeof(long);
    std::vector<int> sizes;
    for (std::size_t i = 0; i + 2 <= count;) {
        const long width = values[i];
        EXPECT_EQ(values[i + 1], width);
        sizes.push_back(int(width));
        i += 2 + std::size_t(width * values[i + 1]);
    }
    g_free(data);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));
}

TEST_F(DragTest, KeysPlayPauseSeekAndSetTheVolume) {
    // Ten copies of the short stream: one track of about twelve seconds.
    std::vector<unsigned char> longer;
    for (int i = 0; i < 10; ++i) {
        const std::vector<unsigned char> part = readBytes(playableFixture());
        longer.insert(longer.end(), part.begin(), part.end());
    }
    const std::string track = folder.path("twelve.mp3");
    writeBytes(track, longer);
    device.volume = 0xFFFFFFFFu;
    makeWindow();
    window->show();
    ASSERT_TRUE(shell().addToPlayList(track));
    ASSERT_GT(player().durationSeconds(), 10);

    EXPECT_TRUE(window->keyPressed(GDK_KEY_space));
    EXPECT_EQ(player().state(), PlayerState::Paused);
    EXPECT_TRUE(window->keyPressed(GDK_KEY_space));
    EXPECT_EQ(player().state(), PlayerState::Playing);

    EXPECT_TRUE(window->keyPressed(GDK_KEY_Right)); // 0 s -> 5 s
    EXPECT_GE(player().position(), 49);
    EXPECT_LE(player().position(), 50);
    EXPECT_GT(seekIndicator(), 7);                  // shown at once
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Right)); // -> 10 s
    EXPECT_GE(player().position(), 99);
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Right)); // past the end: the end
    EXPECT_GE(player().position(), int(player().durationSeconds() * 10) - 1);
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Left));
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Left));
    EXPECT_TRUE(window->keyPressed(GDK_KEY_Left)); // before the start: the start
    EXPECT_EQ(player().position(), 0);
    EXPECT_EQ(player().state(), PlayerState::Playing);

    struct VolumeCase {
        const char* name;
        guint key;
        std::uint32_t volume;
        int indicatorX;
    };
    const VolumeCase volumeCases[] = {
        {"up at the top stays", GDK_KEY_Up, 0xFFFFFFFFu, 231},
        {"down one step", GDK_KEY_Down, 0xF000F000u, 226},
        {"down again", GDK_KEY_Down, 0xE001E001u, 222},
        {"up again", GDK_KEY_Up, 0xF000F000u, 226},
    };
    for (const VolumeCase& c : volumeCases) {
        EXPECT_TRUE(window->keyPressed(c.key)) << c.name;
        EXPECT_EQ(device.volume, c.volume) << c.name;
        EXPECT_EQ(volumeIndicator(), c.indicatorX) << c.name;
    }
    EXPECT_FALSE(window->keyPressed(GDK_KEY_a));
}

TEST_F(DragTest, TheWheelOverTheVolumeIndicatorSetsTheVolume) {
    device.volume = 0x80008000u;
    EXPECT_FALSE(window->wheelTurned(120, 50, 1)); // over the spectrum: nothing
    EXPECT_EQ(device.volume, 0x80008000u);
    // Through the drawing area's scroll event, as a mouse wheel sends it.
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->canvasWidget())));
    event->scroll.x = 200;
    event->scroll.y = 112;
    event->scroll.direction = GDK_SCROLL_DOWN;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(window->canvasWidget(), event);
    gdk_event_free(event);
    EXPECT_EQ(device.volume, 0x70017001u);
    EXPECT_TRUE(window->wheelTurned(volumeIndicator() + 3, 110, 20)); // clamped at the top
    EXPECT_EQ(device.volume, 0xFFFFFFFFu);
    EXPECT_EQ(volumeIndicator(), 231);
}
