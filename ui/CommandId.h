#pragma once

// The window's command ids. Buttons, menus, the player's end-of-track call and the tests all
// address the one command dispatcher with these.
namespace command {

inline constexpr int kPrevious = 2000;
inline constexpr int kPlay = 2001;
inline constexpr int kPause = 2002;
inline constexpr int kStop = 2003;
inline constexpr int kNext = 2004; // also sent by the player when a track has ended
inline constexpr int kOpen = 2005; // the Open button: shows the play list
inline constexpr int kLoop = 2006;
inline constexpr int kAbout = 2007;
inline constexpr int kMinimize = 2008;
inline constexpr int kExit = 2010;

inline constexpr int kOpenFiles = 4080;    // "Open File(s)": the open dialog
inline constexpr int kPlayThisItem = 4081; // item menu commands act on the selected track
inline constexpr int kMoveUp = 4082;
inline constexpr int kMoveDown = 4083;
inline constexpr int kMoveToTop = 4084;
inline constexpr int kMoveToBottom = 4085;
inline constexpr int kRemoveItem = 4086;
inline constexpr int kSaveOriginalMp3 = 4087;

} // namespace command
