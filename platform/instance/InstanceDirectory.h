#pragma once

#include <string>

// Overrides the directory of the lock file and the socket (tests run private instances there).
inline constexpr const char* kInstanceDirVariable = "TUNPAK_INSTANCE_DIR";

// The per-user directory holding the instance lock and socket, created with mode 0700 when
// missing: $TUNPAK_INSTANCE_DIR, else $XDG_RUNTIME_DIR/tunpak-player, else
// /tmp/tunpak-player-<uid>. Empty when no safe directory can be had (a symbolic link, another
// owner, not a directory), in which case the player runs without the single-instance check.
std::string instanceDirectory();

// Makes sure `directory` exists as a real directory owned by this user with no access for
// others (tightening its mode if needed); false otherwise.
bool ensurePrivateDirectory(const std::string& directory);

std::string instanceLockPath(const std::string& directory);
std::string instanceSocketPath(const std::string& directory);
