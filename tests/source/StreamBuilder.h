#pragma once

// Synthetic MPEG audio streams for the track source tests: frames are a four-byte header
// followed by zero bytes, so the only syncs in a stream are the frame starts.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// FF FB 90 44: MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes unpadded.
inline constexpr std::uint32_t kMpeg1L3Header = 0xFFFB9044;
inline constexpr int kMpeg1L3Length = 417;

// One frame of `length` bytes (padding included) starting with the four header bytes.
Bytes makeFrame(std::uint32_t header, int length);
// `count` frames of the given header; the length comes from the header (padding added).
Bytes makeStream(std::uint32_t header, int count);
// An ID3v2 tag header of the given major version and synchsafe size, followed by `size` zeros.
Bytes makeId3Tag(int majorVersion, std::uint32_t size);

void append(Bytes& to, const Bytes& more);
void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value);
void putLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value);

// A path in the test temporary folder, unique to this test process (tests run in parallel).
std::string tempPath(const std::string& name);
// Writes `bytes` to a fresh file at tempPath(name) and returns its path.
std::string writeTempFile(const std::string& name, const Bytes& bytes);
Bytes readFile(const std::string& path);

// A tiny complete BMP file ("BM" header, info header, 2 x 2 pixels, 24 bits).
Bytes makeBmp(std::uint8_t shade);
