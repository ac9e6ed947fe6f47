#pragma once

#include <cstdint>
#include <vector>

// Builds a byte stream bit by bit, most significant bit first, for hand-made frames.
//
//   BitWriter w;
//   w.put(0xFFF, 12);   // sync
//   w.put(1, 1);        // ID
//   std::vector<std::uint8_t> bytes = w.bytes();
class BitWriter {
  public:
    void put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i)
            putBit((value >> i) & 1u);
    }
    // A codeword written as text of '0' and '1'.
    void putCode(const char* code) {
        for (; *code != 0; ++code)
            putBit(*code == '1' ? 1u : 0u);
    }
    void putBit(std::uint32_t bit) {
        if (count % 8 == 0)
            data.push_back(0);
        if (bit)
            data.back() |= static_cast<std::uint8_t>(0x80u >> (count % 8));
        ++count;
    }
    // Pads with zero bits to a whole byte.
    void align() {
        while (count % 8 != 0)
            putBit(0);
    }
    std::size_t bitCount() const { return count; }
    const std::vector<std::uint8_t>& bytes() const { return data; }

  private:
    std::vector<std::uint8_t> data;
    std::size_t count = 0;
};
