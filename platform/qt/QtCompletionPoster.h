#pragma once

#include "playback/CompletionPoster.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <mutex>

// Delivers device completions on the thread this object lives in (the UI thread). Completions
// wait in one FIFO of their own; a posted event wakes the UI thread to deliver them, so their
// order never depends on other events.
//
// A program that runs a periodic tick anyway can have the completions wait for it instead
// (setWakeOnPost(false), then deliverPending() from the tick): a player with seconds of audio
// queued loses nothing by waiting a tick, and a wake of the UI thread costs more than the work
// it carries.
//
// drainPendingEvents() is the stop sequence's drain: it dispatches every other waiting event
// while the completions stay held back in the FIFO, in order. They are delivered afterwards,
// and the device drops those that belong to a stream closed in the meantime, so none of a
// stream that is still open is ever lost.
class QtCompletionPoster final : public QObject, public CompletionPoster {
    Q_OBJECT

  public:
    explicit QtCompletionPoster(QObject* parent = nullptr);
    ~QtCompletionPoster() override;

    // Any thread.
    void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) override;
    // UI thread.
    void forget(CompletionSink& sink) override;
    // UI thread: whether a post wakes the UI thread at once (the default) or the completions
    // wait for the next deliverPending().
    void setWakeOnPost(bool wake);
    // UI thread: dispatches the waiting events except completions (see above).
    void drainPendingEvents();
    // UI thread: delivers every completion waiting now (tests and shutdown use it).
    void deliverPending();
    // Completions waiting to be delivered.
    std::size_t pendingCount();

  protected:
    bool event(QEvent* event) override;

  private:
    struct Completion {
        CompletionSink* sink;
        WaveHeader* header;
        std::uint32_t session;
    };
    void wakeLocked();

    std::mutex mutex;
    std::deque<Completion> pending; // guarded by mutex
    bool wakePosted = false;        // guarded by mutex
    bool wakeOnPost = true;         // guarded by mutex
    int holdDepth = 0;              // UI thread: > 0 while draining
};
