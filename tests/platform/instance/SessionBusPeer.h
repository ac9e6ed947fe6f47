#pragma once

// Exit codes of tunpak_session_bus_peer: the role it registered in.
inline constexpr int kPeerPrimary = 10;
inline constexpr int kPeerRemote = 11;
inline constexpr int kPeerNoSessionBus = 12;
// Remote, but the path could not be sent.
inline constexpr int kPeerHandOverFailed = 1;
