#pragma once

#include <string>

// How long a second start waits for the running player's reply.
inline constexpr int kHandOverReplyTimeoutMs = 5000;

// Hands `path` to the player listening at `socketPath` and returns its reply: 1 when it took the
// path, 0 when it could not be reached, did not answer, or the path cannot be carried.
int sendToRunningInstance(const std::string& socketPath, const std::string& path);

// Sends `message` as it is (no terminator added) and returns the reply byte, or 0.
int sendHandOverBytes(const std::string& socketPath, const std::string& message);
