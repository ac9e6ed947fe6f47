#pragma once

#include "ui/skin/SkinLayout.h"

// The window's command ids. Buttons, menus, the player's end-of-track call and the tests all
// address the one command dispatcher with these.
namespace command {

// The buttons' commands are their control ids, 2000..2010 (kNext is also the player's call when a
// track has ended).
using enum skin_layout::ControlId;

inline constexpr int kOpenFiles = 4080;    // "Open File(s)": the open dialog
inline constexpr int kPlayThisItem = 4081; // item menu commands act on the selected track
inline constexpr int kMoveUp = 4082;
inline constexpr int kMoveDown = 4083;
inline constexpr int kMoveToTop = 4084;
inline constexpr int kMoveToBottom = 4085;
inline constexpr int kRemoveItem = 4086;
inline constexpr int kSaveOriginalMp3 = 4087;

} // namespace command
