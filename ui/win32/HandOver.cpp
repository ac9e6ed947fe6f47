/*
 * Lets a later start detect a running player by its mutex and send it a path, and checks such a
 * record on the receiving side.
 */
#include "ui/win32/HandOver.h"

#include "platform/windows/WideText.h"
#include "ui/win32/CopyDataPath.h"

namespace hand_over {

bool anotherPlayerRuns() {
    // Never closed: the system releases it with the process.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    // Read at once, before another call can change it: for an existing mutex CreateMutexW still
    // returns a valid handle, and only the error tells.
    const DWORD error = GetLastError();
    return mutex == nullptr ? error == ERROR_ACCESS_DENIED
                            : error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

bool handOverTo(const std::string& path) {
    const HWND window = FindWindowW(kWindowClass, nullptr);
    if (window == nullptr) {
        return false;
    }
    SetForegroundWindow(window);
    ShowWindow(window, SW_RESTORE);
    std::wstring wide = wideFromUtf8(path);
    if (wide.empty() || wide.size() + 1 > kMaxPathUnits) {
        return false;
    }
    // "a.mp3" gives (5 + 1) * 2 = 12 bytes; pathFromCopyData refuses a record whose two counts
    // differ.
    const DWORD bytes = DWORD((wide.size() + 1) * sizeof(wchar_t));
    COPYDATASTRUCT data{bytes, bytes, wide.data()};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            Sleep(kRetryMs); // the running player may still be starting
        }
        DWORD_PTR answer = 0;
        // A nonzero result only says that the message was handled; the answer 1 says that the path
        // was taken.
        if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer) != 0 &&
            answer == 1) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> receivedPath(const COPYDATASTRUCT* data) {
    if (data == nullptr) {
        return std::nullopt;
    }
    return pathFromCopyData(data->lpData, data->cbData, data->dwData);
}

} // namespace hand_over
