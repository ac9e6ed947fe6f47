/*
 * Builds the byte sequences the track source tests run on and moves them to and from disk. Frames
 * are assembled into streams, and tags and bitmaps are laid out field by field through the two put
 * functions, which overwrite four existing bytes and never grow the vector.
 */
#include "tests/source/StreamBuilder.h"

#include "decoder/FrameHeader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// `length` must be at least 4, or writing the header would run past the frame.
Bytes makeFrame(std::uint32_t header, int length) {
    Bytes frame(std::size_t(length), 0);
    putBigEndian32(frame, 0, header);
    return frame;
}

// A four-byte frame is parsed first just to learn the length, which comes without padding:
// 0xFFFB9044 gives 417 + 0 bytes a frame, 0xFFFB9244 gives 417 + 1.
Bytes makeStream(std::uint32_t header, int count) {
    Bytes bytes = makeFrame(header, 4);
    FrameHeader h;
    const int length = parseFrameHeader(bytes.data(), 4, h);
    Bytes stream;
    for (int i = 0; i < count; ++i) {
        append(stream, makeFrame(header, length + h.padding_bit));
    }
    return stream;
}

// The size is split into four groups of 7 bits, so it must stay below 2^28. For 20000 the bytes
// are 0, 1, 28, 32 (16384 + 28 * 128 + 32), and the whole tag takes 20010 bytes.
Bytes makeId3Tag(int majorVersion, std::uint32_t size) {
    Bytes tag = {'I', 'D', '3', std::uint8_t(majorVersion), 0, 0};
    tag.push_back(std::uint8_t((size >> 21) & 0x7F));
    tag.push_back(std::uint8_t((size >> 14) & 0x7F));
    tag.push_back(std::uint8_t((size >> 7) & 0x7F));
    tag.push_back(std::uint8_t(size & 0x7F));
    tag.resize(10 + size, 0);
    return tag;
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    }
}

void putLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }
}

std::string tempPath(const std::string& name) {
    // Drawn once per process, so writing the same name again replaces the earlier file.
    static const std::string run = std::to_string(std::random_device{}());
    return testing::TempDir() + "tunpak-source-" + run + "-" + name;
}

std::string writeTempFile(const std::string& name, const Bytes& bytes) {
    const std::string path = tempPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file) {
        // An empty file (random cases make them) has no data pointer to hand to fwrite.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        }
        std::fclose(file);
    }
    return path;
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes makeBmp(std::uint8_t shade) {
    const std::uint32_t rowBytes = 8; // 2 pixels x 3 bytes, padded to 4
    const std::uint32_t pixelBytes = 2 * rowBytes;
    Bytes bmp(14 + 40 + pixelBytes, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLittleEndian32(bmp, 2, std::uint32_t(bmp.size()));
    putLittleEndian32(bmp, 10, 14 + 40);
    putLittleEndian32(bmp, 14, 40);
    putLittleEndian32(bmp, 18, 2);
    putLittleEndian32(bmp, 22, 2);
    bmp[26] = 1;
    bmp[28] = 24;
    putLittleEndian32(bmp, 34, pixelBytes);
    for (std::size_t i = 54; i < bmp.size(); ++i) {
        bmp[i] = shade;
    }
    return bmp;
}
