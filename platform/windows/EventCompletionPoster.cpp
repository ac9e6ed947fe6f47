/*
 * Carries completions to the delivering thread through a fixed ring guarded by a critical section.
 * post() appends at the end and sets the event; deliverPending() takes entries from the front
 * until the ring is empty and calls each sink outside the lock.
 */
#include "platform/windows/EventCompletionPoster.h"

EventCompletionPoster::EventCompletionPoster() {
    InitializeCriticalSection(&lock);
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

EventCompletionPoster::~EventCompletionPoster() {
    if (wake != nullptr) {
        CloseHandle(wake);
    }
    DeleteCriticalSection(&lock);
}

void EventCompletionPoster::post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) {
    EnterCriticalSection(&lock);
    if (count < kCapacity) {
        // The index wraps: with first 1022 and count 3, the new entry goes to slot 1.
        ring[(first + count) % kCapacity] = Completion{&sink, header, session};
        ++count;
    } else {
        ++overflows;
    }
    LeaveCriticalSection(&lock);
    // The event does not count: several posts may give one wake, which is why deliverPending()
    // empties the ring each time.
    SetEvent(wake);
}

void EventCompletionPoster::forget(CompletionSink& sink) {
    EnterCriticalSection(&lock);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Completion c = ring[(first + i) % kCapacity];
        if (c.sink != &sink) {
            // Compacts in place and keeps the order: `kept` is never ahead of `i`, so this
            // overwrites only slots already read.
            ring[(first + kept) % kCapacity] = c;
            ++kept;
        }
    }
    count = kept;
    LeaveCriticalSection(&lock);
}

void EventCompletionPoster::deliverPending() {
    // One at a time: a delivery may close the device (the end of a track stops the player),
    // which forgets what is queued, so the ring may change under it.
    for (;;) {
        EnterCriticalSection(&lock);
        if (count == 0) {
            LeaveCriticalSection(&lock);
            return;
        }
        // Copied out before the lock is left, because a post may reuse the slot afterwards.
        const Completion next = ring[first];
        first = (first + 1) % kCapacity;
        --count;
        LeaveCriticalSection(&lock);
        next.sink->deliverCompletion(next.header, next.session);
    }
}

std::size_t EventCompletionPoster::pendingCount() {
    EnterCriticalSection(&lock);
    const std::size_t pending = count;
    LeaveCriticalSection(&lock);
    return pending;
}

std::size_t EventCompletionPoster::overflowCount() {
    EnterCriticalSection(&lock);
    const std::size_t lost = overflows;
    LeaveCriticalSection(&lock);
    return lost;
}
