#include "tools/console/ConsoleLoop.h"

#include "platform/windows/EventCompletionPoster.h"
#include "platform/windows/WaveOutDevice.h"

#include <windows.h>

namespace {

// Waits on the poster's event, with the tick's deadline as the timeout: nothing polls.
class WindowsConsoleLoop final : public ConsoleLoop {
  public:
    WindowsConsoleLoop() : waveOut(poster) {}

    WaveOut& device() override { return waveOut; }

    void run(void (*tick)(void*), void* context, unsigned intervalMs) override {
        ULONGLONG nextTick = GetTickCount64() + intervalMs;
        while (!quitting) {
            const ULONGLONG now = GetTickCount64();
            if (now >= nextTick) {
                tick(context);
                nextTick += intervalMs;
                continue;
            }
            WaitForSingleObject(poster.wakeEvent(), static_cast<DWORD>(nextTick - now));
            poster.deliverPending();
        }
    }

    void quit() override { quitting = true; }

    // Nothing but completions ever waits for this loop; they stay queued.
    void drainPendingEvents() override {}

  private:
    bool quitting = false;
    // The device goes before the poster it posts to.
    EventCompletionPoster poster;
    WaveOutDevice waveOut;
};

} // namespace

std::unique_ptr<ConsoleLoop> makeConsoleLoop() {
    return std::make_unique<WindowsConsoleLoop>();
}
