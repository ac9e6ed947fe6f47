#pragma once

#include <cstddef>
#include <string>

// The hand-over message is the sender's executable path followed by one zero byte, nothing else.
// Longest message accepted, terminator included (the platform's path capacity).
inline constexpr std::size_t kMaxHandOverBytes = 4096;
// The receiver's one-byte reply once it has taken the path.
inline constexpr unsigned char kHandOverAccepted = 1;

// The message for `path`, or an empty string when the path cannot be carried (empty, holding a
// zero byte, or too long).
std::string encodeHandOver(const std::string& path);

// Collects a hand-over message from the pieces a stream socket delivers. It never holds more
// than kMaxHandOverBytes, whatever the peer sends.
class HandOverReader {
  public:
    enum class Status {
        Incomplete, // no terminator yet
        Complete,   // path() holds the path
        Malformed,  // too long, or bytes after the terminator: drop the connection
    };

    Status append(const char* data, std::size_t size);
    Status status() const { return current; }
    const std::string& path() const { return received; }

  private:
    std::string received;
    Status current = Status::Incomplete;
};
