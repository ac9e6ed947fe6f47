#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The player's modal dialogs on Win32 (comdlg32 and a dialog resource). Paths and texts are
// UTF-8 here and UTF-16 at the API. UI thread only; each returns when the user is done, while the
// dialog's own loop keeps dispatching the window's timer and sound messages.
namespace win32_dialogs {

// The About dialog's resource and its controls' ids.
inline constexpr int kAboutDialogId = 110;
inline constexpr int kAboutLinkId = 1000;
inline constexpr int kAboutInfoId = 1001;

// The open dialog with multiple selection: the chosen files in the dialog's order; empty when
// cancelled. No limit on how many: the name buffer grows while the user selects.
std::vector<std::string> askOpenFiles(HWND owner);
// The save dialog of "Save to original mp3" (".mp3" added to a name without an extension,
// overwriting confirmed); none when cancelled.
std::optional<std::string> askSaveFile(HWND owner);
// The About dialog with the last wrapped file's texts (bytes as stored). Only OK or Enter end it;
// its link button opens web and mail links only (safeWebLink).
void runAbout(HINSTANCE instance, HWND owner, const std::string& infoText,
              const std::string& linkText);
// A modal message box (UTF-8 texts).
void showBox(HWND owner, const std::string& text, const std::string& caption, UINT icon);

// The names an open dialog with multiple selection wrote into `buffer`: one full path, or a
// folder followed by names, each ending with a zero and the list with an empty one. UTF-8 paths
// in the order given.
std::vector<std::string> selectedPaths(const std::wstring& buffer, std::size_t fileOffset);

} // namespace win32_dialogs
