#pragma once

#include "playback/CompletionPoster.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// Delivers device completions on the thread that runs the default GLib main context (the UI
// thread), in batches on a clock of its own: the beat, every 100 ms while completions come. The
// player keeps seconds of audio queued, so a buffer loses nothing by waiting a beat, and one
// wake of the UI thread per beat costs less than one per buffer. Many completions at once (a
// reset hands back every queued buffer: a seek, Play while playing) wake the UI thread at once
// instead, so that the device is refilled before it runs dry.
//
// A program that draws on a tick of its own shares the beat (setBeatWork): the beat delivers
// the completions first and then runs the work, one wake-up for both, and the drawing shows
// what the completions moved. Completions wait in one FIFO of their own, so their order never
// depends on other sources.
//
// drainPendingEvents() is the stop sequence's drain: it dispatches every other ready source
// while the completions stay held back in the FIFO, in order. They are delivered afterwards,
// and the device drops those that belong to a stream closed in the meantime, so none of a
// stream that is still open is ever lost.
//
//   MainLoopCompletionPoster poster;                  // beats while completions come
//   AlsaWaveOut device(poster);
//   poster.setBeatWork([&window] { window.onTimer(); }); // beats always; draws after delivering
class MainLoopCompletionPoster final : public CompletionPoster {
  public:
    // The beat's period.
    static constexpr guint kBeatMs = 100;
    // Completions waiting that wake the UI thread at once. A normal beat gathers far fewer: a
    // buffer holds at least 8192 bytes, 43 ms at 48 kHz stereo, so even ALSA's 200 ms period
    // hands back at most five; a reset hands back the whole ring of 32.
    static constexpr std::size_t kWakeAtOnceCount = 8;

    // `beatMs` other than kBeatMs is for tests.
    explicit MainLoopCompletionPoster(guint beatMs = kBeatMs) : beatPeriodMs(beatMs) {}
    // Removes the wake and the beat, so the main context never calls into a dead poster.
    ~MainLoopCompletionPoster();
    MainLoopCompletionPoster(const MainLoopCompletionPoster&) = delete;
    MainLoopCompletionPoster& operator=(const MainLoopCompletionPoster&) = delete;

    // Any thread.
    void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) override;
    // UI thread.
    void forget(CompletionSink& sink) override;
    // UI thread: `work` runs on every beat, after the beat's completions, and the beat runs
    // for good (a window's drawing tick). Empty work: the beat runs only while completions come.
    // Clear it before whatever the work touches goes away.
    void setBeatWork(std::function<void()> work);
    // UI thread: dispatches the ready sources of the main context until none is left, except
    // completions (see above).
    void drainPendingEvents();
    // UI thread: delivers every completion waiting now (tests and shutdown use it).
    void deliverPending();
    // Completions waiting to be delivered.
    std::size_t pendingCount();

  private:
    struct Completion {
        CompletionSink* sink;
        WaveHeader* header;
        std::uint32_t session;
    };
    static gboolean onWake(gpointer self);
    static gboolean onBeat(gpointer self);
    void wakeLocked();
    void beatLocked();

    const guint beatPeriodMs;
    std::function<void()> beatWork; // UI thread
    std::mutex mutex;
    std::deque<Completion> pending; // guarded by mutex
    GSource* wakeSource = nullptr;  // guarded by mutex: the wake attached and not yet run
    GSource* beatSource = nullptr;  // guarded by mutex: the beat, while it runs
    int holdDepth = 0;              // guarded by mutex: > 0 while draining
};
