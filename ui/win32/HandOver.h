#pragma once

#include "ui/win32/CopyDataPath.h"

#include <windows.h>

#include <optional>
#include <string>

// Single instance on Windows: the named mutex "Tunpak_Player_V1" marks a running player, and a
// later start hands its own path to the window of class "Tunpak Player" with WM_COPYDATA: the
// path in UTF-16 with its terminating zero, dwData and cbData both its length in bytes. The
// receiver adds the path to its play list and answers 1.
namespace hand_over {

inline constexpr wchar_t kMutexName[] = L"Tunpak_Player_V1";
inline constexpr wchar_t kWindowClass[] = L"Tunpak Player";
// The pause before the one retry of an unanswered hand-over.
inline constexpr DWORD kRetryMs = 1000;
// How long a running player may take to answer before the hand-over counts as unanswered.
inline constexpr UINT kAnswerTimeoutMs = 5000;
// The longest path carried, in UTF-16 units with the terminator (Windows' own limit for a path).
inline constexpr std::size_t kMaxPathUnits = kMaxCopyDataPathUnits;

// Creates the mutex, kept for the life of the process. True when another player holds it.
bool anotherPlayerRuns();

// Brings the running player's window to the front and hands it `path` (UTF-8), retried once
// after kRetryMs when unanswered. False when no such window answers.
bool handOverTo(const std::string& path);

// The path a WM_COPYDATA carries, as UTF-8; none unless the record is well formed
// (pathFromCopyData).
std::optional<std::string> receivedPath(const COPYDATASTRUCT* data);

} // namespace hand_over
