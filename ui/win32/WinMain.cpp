// The Windows player's entry: the sound device check, the single-instance hand-over, then the
// window and its message loop. The command line is not read: a wrapped player file plays itself.
#include "platform/windows/OwnModulePath.h"
#include "platform/windows/WaveOutDevice.h"
#include "platform/windows/WindowMessagePoster.h"
#include "playback/Player.h"
#include "ui/core/PlayerRelay.h"
#include "ui/win32/HandOver.h"
#include "ui/win32/PlayerWindow.h"

#include <windows.h>

#include <commctrl.h>

namespace {

// The exit status without a sound device (255 as the process's exit code seen from outside).
constexpr int kNoDeviceExitCode = -1;
// The window's message for sound completions.
constexpr UINT kCompletionMessage = WM_APP + 1;

// Each monitor's own scale: the window is drawn at whole multiples of its pixels, never blurred
// by the system's bitmap stretching.
void becomeDpiAware() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using SetContextFunction = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContextFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, by value: older headers lack it.
    if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(LONG_PTR(-4)))) {
        return;
    }
    SetProcessDPIAware();
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    becomeDpiAware();
    // The device goes before the poster it posts to.
    WindowMessagePoster poster(kCompletionMessage);
    WaveOutDevice device(poster);
    if (device.deviceCount() < 1) {
        MessageBoxW(nullptr, L"No audio devices in this system", L"Tunpak Player",
                    MB_OK | MB_ICONERROR);
        return kNoDeviceExitCode;
    }
    const std::string ownPath = ownModulePath();
    if (hand_over::anotherPlayerRuns()) {
        // A running player takes this file (a wrapped player file plays there); this one ends.
        hand_over::handOverTo(ownPath);
        return 0;
    }
    // The user-interface thread also decodes the audio.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    PlayerRelay relay;
    Player player(device, relay);
    PlayerWindow window(instance, player, relay, poster);
    if (!window.create(ownPath, showCommand)) {
        return 0;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}
