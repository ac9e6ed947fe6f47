#include "platform/instance/HandOverReader.h"

#include <cstring>

std::string encodeHandOver(const std::string& path) {
    if (path.empty() || path.size() + 1 > kMaxHandOverBytes ||
        path.find('\0') != std::string::npos) {
        return {};
    }
    std::string message = path;
    message.push_back('\0');
    return message;
}

HandOverReader::Status HandOverReader::append(const char* data, std::size_t size) {
    if (current != Status::Incomplete) {
        // Anything after the terminator breaks the message; a broken one stays broken.
        if (size > 0) {
            current = Status::Malformed;
        }
        return current;
    }
    const void* zero = std::memchr(data, '\0', size);
    const std::size_t taken =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    // The terminator counts towards the limit as well, even while it is still to come.
    if (received.size() + taken + 1 > kMaxHandOverBytes) {
        current = Status::Malformed;
        received.clear();
        return current;
    }
    received.append(data, taken);
    if (zero == nullptr) {
        return current;
    }
    current = taken + 1 == size ? Status::Complete : Status::Malformed;
    if (current == Status::Malformed) {
        received.clear();
    }
    return current;
}
