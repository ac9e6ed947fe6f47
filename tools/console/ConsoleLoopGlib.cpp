/*
 * Drives the console player's tick from a GLib main loop on the default context, and lends it an
 * ALSA device that reports through a poster. quit() may come before or during run(), so it both
 * sets a flag and stops the loop.
 */
#include "tools/console/ConsoleLoop.h"

#include "platform/alsa/AlsaWaveOut.h"
#include "platform/mainloop/MainLoopCompletionPoster.h"

#include <glib.h>

namespace {

class GlibConsoleLoop final : public ConsoleLoop {
  public:
    GlibConsoleLoop() : loop(g_main_loop_new(nullptr, FALSE)), alsa(poster) {}
    ~GlibConsoleLoop() override { g_main_loop_unref(loop); }
    GlibConsoleLoop(const GlibConsoleLoop&) = delete;
    GlibConsoleLoop& operator=(const GlibConsoleLoop&) = delete;

    WaveOut& device() override { return alsa; }

    void run(void (*tick)(void*), void* context, unsigned intervalMs) override {
        // g_main_loop_quit() has no effect on a loop not yet running, so the flag alone keeps a
        // later run() from blocking.
        if (quitting) {
            return;
        }
        // The timeout holds a pointer to this local, so the source is removed before run()
        // returns.
        Tick call{tick, context};
        const guint ticker = g_timeout_add(intervalMs, onTick, &call);
        g_main_loop_run(loop);
        g_source_remove(ticker);
    }

    void quit() override {
        quitting = true;
        g_main_loop_quit(loop);
    }

    void drainPendingEvents() override { poster.drainPendingEvents(); }

  private:
    struct Tick {
        void (*function)(void*);
        void* context;
    };
    static gboolean onTick(gpointer data) {
        const auto* call = static_cast<const Tick*>(data);
        call->function(call->context);
        return G_SOURCE_CONTINUE;
    }

    GMainLoop* loop;
    bool quitting = false;
    // The device goes before the poster it posts to.
    MainLoopCompletionPoster poster;
    AlsaWaveOut alsa;
};

} // namespace

std::unique_ptr<ConsoleLoop> makeConsoleLoop() {
    return std::make_unique<GlibConsoleLoop>();
}
