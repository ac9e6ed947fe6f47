// The poster that carries completions to a window: posted from other threads, they are delivered
// once each, in order, only when the window's message comes (on its thread), also when they come
// faster than the window takes them; a poster without a window keeps them for it.
#include "platform/windows/WindowMessagePoster.h"
#include "playback/WaveOut.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr UINT kMessage = WM_APP + 7;

struct Delivered final : public CompletionSink {
    std::vector<WaveHeader*> headers;
    DWORD thread = 0;
    void deliverCompletion(WaveHeader* header, std::uint32_t) override {
        headers.push_back(header);
        thread = GetCurrentThreadId();
    }
};

// A message-only window whose procedure delivers the poster's completions.
class PosterWindow {
  public:
    explicit PosterWindow(WindowMessagePoster& poster) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            auto* target =
                reinterpret_cast<WindowMessagePoster*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (target != nullptr && message == target->notifyMessage()) {
                target->deliverPending();
                return 0;
            }
            return DefWindowProcW(window, message, w, l);
        };
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TunpakPosterTest";
        RegisterClassW(&windowClass);
        hwnd = CreateWindowExW(0, L"TunpakPosterTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&poster));
    }
    ~PosterWindow() { DestroyWindow(hwnd); }
    PosterWindow(const PosterWindow&) = delete;
    PosterWindow& operator=(const PosterWindow&) = delete;
    HWND handle() const { return hwnd; }

    // Dispatches messages until `done` holds or 10 s have passed.
    template <typename Done> bool pumpUntil(Done done) {
        const ULONGLONG deadline = GetTickCount64() + 10000;
        MSG msg;
        while (!done()) {
            if (GetTickCount64() > deadline) {
                return false;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&msg);
            }
        }
        return true;
    }

  private:
    HWND hwnd = nullptr;
};

TEST(WindowMessagePosterTest, CompletionsFromOtherThreadsArriveInOrderOnTheWindowsThread) {
    WindowMessagePoster poster(kMessage);
    PosterWindow window(poster);
    ASSERT_NE(window.handle(), nullptr);
    poster.attach(window.handle());
    Delivered sink;
    // More than the posting thread could ever have in flight at once from a device, posted as
    // fast as it can: one message carries many.
    std::vector<WaveHeader> headers(900);
    std::thread device([&] {
        for (WaveHeader& header : headers) {
            poster.post(sink, &header, 1);
        }
    });
    const bool all = window.pumpUntil([&] { return sink.headers.size() == headers.size(); });
    device.join();
    ASSERT_TRUE(all) << sink.headers.size() << " of " << headers.size() << " delivered";
    for (std::size_t i = 0; i < headers.size(); ++i) {
        ASSERT_EQ(sink.headers[i], &headers[i]) << "out of order at " << i;
    }
    EXPECT_EQ(sink.thread, GetCurrentThreadId());
}

TEST(WindowMessagePosterTest, NothingIsDeliveredBeforeTheMessageAndNothingTwice) {
    WindowMessagePoster poster(kMessage);
    PosterWindow window(poster);
    Delivered sink;
    WaveHeader early{};
    WaveHeader later{};
    // Before the window is attached: kept, not lost.
    poster.post(sink, &early, 1);
    EXPECT_TRUE(sink.headers.empty());
    poster.attach(window.handle());
    poster.post(sink, &later, 1);
    EXPECT_TRUE(sink.headers.empty()) << "delivered outside the window's message";
    ASSERT_TRUE(window.pumpUntil([&] { return sink.headers.size() == 2; }));
    EXPECT_EQ(sink.headers, (std::vector<WaveHeader*>{&early, &later}));
    // Further messages deliver nothing more.
    PostMessageW(window.handle(), kMessage, 0, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(sink.headers.size(), 2u);
    // A forgotten sink gets nothing of what was waiting.
    WaveHeader dropped{};
    poster.post(sink, &dropped, 1);
    poster.forget(sink);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(sink.headers.size(), 2u);
}

} // namespace
