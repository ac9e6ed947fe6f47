#pragma once

#include "playback/CompletionPoster.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// Delivers device completions on the thread that runs the default GLib main context (the UI
// thread). Completions wait in one FIFO of their own; one idle source at a time wakes the main
// context to deliver them, so their order never depends on other sources.
//
// A program that runs a periodic tick anyway can have the completions wait for it instead
// (setWakeOnPost(false), then deliverPending() from the tick): a player with seconds of audio
// queued loses nothing by waiting a tick, and a wake of the UI thread costs more than the work
// it carries.
//
// drainPendingEvents() is the stop sequence's drain: it dispatches every other ready source
// while the completions stay held back in the FIFO, in order. They are delivered afterwards,
// and the device drops those that belong to a stream closed in the meantime, so none of a
// stream that is still open is ever lost.
class MainLoopCompletionPoster final : public CompletionPoster {
  public:
    MainLoopCompletionPoster() = default;
    // Removes a wake still pending, so the main context never calls into a dead poster.
    ~MainLoopCompletionPoster();
    MainLoopCompletionPoster(const MainLoopCompletionPoster&) = delete;
    MainLoopCompletionPoster& operator=(const MainLoopCompletionPoster&) = delete;

    // Any thread.
    void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) override;
    // UI thread.
    void forget(CompletionSink& sink) override;
    // UI thread: whether a post wakes the UI thread at once (the default) or the completions
    // wait for the next deliverPending().
    void setWakeOnPost(bool wake);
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
    void wakeLocked();

    std::mutex mutex;
    std::deque<Completion> pending; // guarded by mutex
    GSource* wakeSource = nullptr;  // guarded by mutex: the wake attached and not yet run
    bool wakeOnPost = true;         // guarded by mutex
    int holdDepth = 0;              // guarded by mutex: > 0 while draining
};
