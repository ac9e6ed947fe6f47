#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

// The bytes the tag readers read: the MP3 data of a track (a whole plain file, or the MP3 region
// of a wrapped file), with offsets from its start. Reads beyond size() give fewer bytes.
class TagInput {
  public:
    virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes at `offset` into `out`; how many there were.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) = 0;

  protected:
    ~TagInput() = default;
};

// Bytes in memory as a tag input (tests, fuzzing).
class MemoryTagInput final : public TagInput {
  public:
    explicit MemoryTagInput(std::span<const std::uint8_t> data) : bytes(data) {}

    std::uint64_t size() const override { return bytes.size(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        if (count == 0 || offset >= bytes.size()) {
            return 0; // `out` may be null for nothing
        }
        const std::size_t n = std::min<std::uint64_t>(count, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, n);
        return n;
    }

  private:
    std::span<const std::uint8_t> bytes;
};
