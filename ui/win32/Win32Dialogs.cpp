#include "ui/win32/Win32Dialogs.h"

#include "platform/windows/WideText.h"
#include "ui/core/WebLink.h"
#include "ui/skin/WrappedText.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>

namespace win32_dialogs {

namespace {

// The first size of the open dialog's name buffer, in UTF-16 units; it grows from there.
constexpr std::size_t kFirstNameBufferUnits = 32 * 1024;
// Enough for one path of the longest kind Windows takes.
constexpr std::size_t kSaveNameUnits = 32 * 1024;
// Room kept beyond what the selection needs now: the list's zeros and a few more names.
constexpr std::size_t kNameBufferSlack = 4 * 1024;
// The most the open dialog's buffer grows to (128 MiB of UTF-16), some million file names.
constexpr std::size_t kMaxNameBufferUnits = 64 * 1024 * 1024;

constexpr wchar_t kOpenFilter[] = L"Tunpak and mp3 files(*.exe *.mp3)\0*.exe;*.mp3\0";
constexpr wchar_t kSaveFilter[] = L"MP3 File (*.mp3)\0*.mp3\0";

// The open dialog's buffer while it runs: the hook makes it big enough for each new selection,
// so that no selection is ever too large (FNERR_BUFFERTOOSMALL).
struct OpenState {
    std::wstring buffer;
};

UINT_PTR CALLBACK openDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) {
        return 0;
    }
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notify->hdr.code != CDN_SELCHANGE) {
        return 0;
    }
    // The explorer-style dialog is the hook dialog's parent.
    const HWND explorer = GetParent(dialog);
    const LRESULT typedNames = SendMessageW(explorer, CDM_GETSPEC, 0, 0);
    const LRESULT folder = SendMessageW(explorer, CDM_GETFOLDERPATH, 0, 0);
    if (typedNames < 0 || folder < 0) {
        return 0;
    }
    // Each quoted name becomes a name and a zero: never longer than the names as typed.
    const std::size_t needed = std::size_t(typedNames) + std::size_t(folder) + kNameBufferSlack;
    OPENFILENAMEW* record = notify->lpOFN;
    auto* state = reinterpret_cast<OpenState*>(record->lCustData);
    if (needed > record->nMaxFile) {
        state->buffer.assign(needed, L'\0');
        record->lpstrFile = state->buffer.data();
        record->nMaxFile = DWORD(needed);
    }
    return 0;
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* texts = reinterpret_cast<const std::pair<std::string, std::string>*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(lParam));
        // A static control breaks lines at "\r\n".
        std::string info = decodeWrappedText(texts->first);
        for (std::size_t at = info.find('\n'); at != std::string::npos;
             at = info.find('\n', at + 2)) {
            info.insert(at, 1, '\r');
        }
        SetDlgItemTextW(dialog, kAboutInfoId, wideFromUtf8(info).c_str());
        SetDlgItemTextW(dialog, kAboutLinkId,
                        wideFromUtf8(decodeWrappedText(texts->second)).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, 0);
            return TRUE;
        case kAboutLinkId: {
            const auto* texts = reinterpret_cast<const std::pair<std::string, std::string>*>(
                GetWindowLongPtrW(dialog, DWLP_USER));
            const std::string target = safeWebLink(decodeWrappedText(texts->second));
            if (!target.empty()) {
                ShellExecuteW(dialog, L"open", wideFromUtf8(target).c_str(), nullptr, nullptr,
                              SW_SHOWNORMAL);
            }
            return TRUE;
        }
        default:
            // Cancel (Escape, the close box) leaves the dialog open: only OK ends it.
            return FALSE;
        }
    default:
        return FALSE;
    }
}

bool hasExtension(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/:");
    const std::size_t dot = path.find_last_of(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

} // namespace

std::vector<std::string> selectedPaths(const std::wstring& buffer, std::size_t fileOffset) {
    std::vector<std::string> paths;
    const std::size_t firstEnd = std::min(buffer.find(L'\0'), buffer.size());
    if (firstEnd == 0) {
        return paths;
    }
    if (fileOffset < firstEnd) {
        paths.push_back(utf8FromWide(buffer.data(), firstEnd)); // one file: a full path
        return paths;
    }
    std::wstring folder = buffer.substr(0, firstEnd);
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    for (std::size_t at = firstEnd + 1; at < buffer.size();) {
        const std::size_t end = std::min(buffer.find(L'\0', at), buffer.size());
        if (end == at) {
            break; // the empty name ends the list
        }
        paths.push_back(utf8FromWide(folder + buffer.substr(at, end - at)));
        at = end + 1;
    }
    return paths;
}

std::vector<std::string> askOpenFiles(HWND owner) {
    OpenState state;
    state.buffer.assign(kFirstNameBufferUnits, L'\0');
    OPENFILENAMEW record{};
    record.lStructSize = sizeof(record);
    record.hwndOwner = owner;
    record.lpstrFilter = kOpenFilter;
    record.nFilterIndex = 1;
    record.lpstrDefExt = L"exe";
    record.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST |
                   OFN_ENABLEHOOK | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    record.lpfnHook = openDialogHook;
    record.lCustData = LPARAM(&state);
    for (;;) {
        record.lpstrFile = state.buffer.data();
        record.nMaxFile = DWORD(state.buffer.size());
        if (GetOpenFileNameW(&record)) {
            // The hook may have replaced the buffer: read what the record points at.
            return selectedPaths(std::wstring(record.lpstrFile, record.nMaxFile),
                                 record.nFileOffset);
        }
        if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) {
            return {};
        }
        // Selected without a selection change the hook saw (typed names): the buffer's first
        // unit says how many units are needed when that fits in 16 bits. Asked again, bigger;
        // past kMaxNameBufferUnits the selection is given up rather than memory.
        const std::size_t asked = std::size_t(record.lpstrFile[0]);
        const std::size_t grown = std::max(asked + kNameBufferSlack, state.buffer.size() * 2);
        if (grown > kMaxNameBufferUnits) {
            return {};
        }
        state.buffer.assign(grown, L'\0');
    }
}

std::optional<std::string> askSaveFile(HWND owner) {
    std::wstring name(kSaveNameUnits, L'\0');
    OPENFILENAMEW record{};
    record.lStructSize = sizeof(record);
    record.hwndOwner = owner;
    record.lpstrFilter = kSaveFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = name.data();
    record.nMaxFile = DWORD(name.size());
    record.lpstrDefExt = L"mp3";
    record.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&record)) {
        return std::nullopt;
    }
    std::wstring path(name.c_str());
    if (!hasExtension(path)) {
        path += L".mp3";
    }
    return utf8FromWide(path);
}

void runAbout(HINSTANCE instance, HWND owner, const std::string& infoText,
              const std::string& linkText) {
    std::pair<std::string, std::string> texts{infoText, linkText};
    DialogBoxParamW(instance, MAKEINTRESOURCEW(kAboutDialogId), owner, aboutDialogProc,
                    LPARAM(&texts));
}

void showBox(HWND owner, const std::string& text, const std::string& caption, UINT icon) {
    MessageBoxW(owner, wideFromUtf8(text).c_str(), wideFromUtf8(caption).c_str(), MB_OK | icon);
}

} // namespace win32_dialogs
