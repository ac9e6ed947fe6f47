#include "platform/windows/WindowMessagePoster.h"

void WindowMessagePoster::attach(HWND window) {
    target.store(window);
    notified.store(false);
    if (window != nullptr && queue.pendingCount() > 0) {
        notify();
    }
}

void WindowMessagePoster::post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) {
    queue.post(sink, header, session);
    notify();
}

void WindowMessagePoster::notify() {
    const HWND window = target.load();
    if (window != nullptr && !notified.exchange(true)) {
        if (!PostMessageW(window, message, 0, 0)) {
            notified.store(false); // the window's queue is full: the next post tries again
        }
    }
}

void WindowMessagePoster::deliverPending() {
    // Cleared first: a completion posted while these are delivered brings a new message.
    notified.store(false);
    queue.deliverPending();
}
