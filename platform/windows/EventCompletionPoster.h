#pragma once

#include "playback/CompletionPoster.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Delivers device completions on the thread that waits on wakeEvent() and then calls
// deliverPending() (the console player's loop). post() takes only a critical section and sets an
// event, as a waveOut callback may, and allocates nothing: completions wait in a fixed ring.
// Until deliverPending() they stay queued, in order (the player's stop sequence relies on it),
// and the device drops those of a stream it has closed since.
class EventCompletionPoster final : public CompletionPoster {
  public:
    // Completions that can wait at once. A waveOut device keeps at most its queue's capacity of
    // buffers in flight, each posted once, plus one failure report.
    static constexpr std::size_t kCapacity = 1024;

    EventCompletionPoster();
    ~EventCompletionPoster();
    EventCompletionPoster(const EventCompletionPoster&) = delete;
    EventCompletionPoster& operator=(const EventCompletionPoster&) = delete;

    // Any thread, a waveOut callback included.
    void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) override;
    // Delivering thread.
    void forget(CompletionSink& sink) override;
    // Set whenever a completion is posted (auto-reset).
    HANDLE wakeEvent() const { return wake; }
    // Delivering thread: delivers every completion waiting now, oldest first.
    void deliverPending();
    std::size_t pendingCount();
    // Completions lost because the ring was full (never expected; kept for diagnostics).
    std::size_t overflowCount();

  private:
    struct Completion {
        CompletionSink* sink;
        WaveHeader* header;
        std::uint32_t session;
    };

    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;
    Completion ring[kCapacity] = {}; // guarded by lock, as are the three counts below
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t overflows = 0;
};
