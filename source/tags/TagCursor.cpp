#include "source/tags/TagCursor.h"

#include <algorithm>

TagCursor::TagCursor(TagInput& input, std::uint64_t begin, std::uint64_t end, bool unsynchronised)
    : input_(input), position_(begin), end_(std::max(begin, end)), unsynchronised_(unsynchronised) {
}

bool TagCursor::nextByte(std::uint8_t& byte) {
    if (position_ >= end_) {
        return false;
    }
    if (position_ < chunkStart_ || position_ >= chunkStart_ + chunkBytes_) {
        chunkStart_ = position_;
        chunkBytes_ =
            input_.readAt(position_, chunk_,
                          std::size_t(std::min<std::uint64_t>(sizeof chunk_, end_ - position_)));
        if (chunkBytes_ == 0) {
            end_ = position_; // the input ends before the tag says
            return false;
        }
    }
    byte = chunk_[position_ - chunkStart_];
    ++position_;
    return true;
}

std::size_t TagCursor::read(std::uint8_t* out, std::size_t count) {
    if (!unsynchronised_) {
        const std::size_t n = input_.readAt(
            position_, out, std::size_t(std::min<std::uint64_t>(count, end_ - position_)));
        position_ += n;
        return n;
    }
    std::size_t n = 0;
    std::uint8_t byte = 0;
    while (n < count && nextByte(byte)) {
        if (afterFF_ && byte == 0) {
            afterFF_ = false;
            continue; // the writer's inserted zero
        }
        afterFF_ = byte == 0xFF;
        out[n++] = byte;
    }
    return n;
}

bool TagCursor::skip(std::uint64_t count) {
    if (!unsynchronised_) {
        if (count > end_ - position_) {
            position_ = end_;
            return false;
        }
        position_ += count;
        return true;
    }
    std::uint8_t byte = 0;
    while (count > 0) {
        if (read(&byte, 1) != 1) {
            return false;
        }
        --count;
    }
    return true;
}
