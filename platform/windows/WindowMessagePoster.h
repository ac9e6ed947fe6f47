#pragma once

#include "platform/windows/EventCompletionPoster.h"

#include <windows.h>

#include <atomic>

// Delivers device completions to a window's thread as a window message: post() queues the
// completion (EventCompletionPoster's fixed ring) and posts `message` to the window unless one is
// already on its way, so that modal loops (menus, dialogs, the window's move) dispatch it too and
// the sound goes on while they run. The window calls deliverPending() when the message arrives.
// Until the window exists (attach) completions simply wait.
//
//   WindowMessagePoster poster(WM_APP + 1);
//   WaveOutDevice device(poster);
//   poster.attach(hwnd);  // the window procedure: case WM_APP + 1: poster.deliverPending();
class WindowMessagePoster final : public CompletionPoster {
  public:
    explicit WindowMessagePoster(UINT message) : message(message) {}

    // UI thread: the window that gets the message; null stops the messages.
    void attach(HWND window);
    UINT notifyMessage() const { return message; }

    // Any thread, a waveOut callback included (PostMessage is allowed there).
    void post(CompletionSink& sink, WaveHeader* header, std::uint32_t session) override;
    // UI thread.
    void forget(CompletionSink& sink) override { queue.forget(sink); }
    // UI thread: delivers every completion waiting now, oldest first.
    void deliverPending();

  private:
    void notify();

    const UINT message;
    EventCompletionPoster queue;
    std::atomic<HWND> target{nullptr};
    std::atomic<bool> notified{false}; // a message is in the window's queue
};
