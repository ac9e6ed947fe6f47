#pragma once

// Exit codes of tunpak_startup_peer: the decision it came to. A handed-over start exits 0, as
// the player does.
inline constexpr int kPeerHandedOver = 0;
inline constexpr int kPeerRun = 10;
inline constexpr int kPeerNoDevice = 11;
