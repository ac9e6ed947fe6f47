// Layer III Huffman decoding of the big-value pairs and the count-1 quadruples.
#include "decoder/layer3/HuffmanTables.h"
#include "decoder/layer3/Layer3BitReader.h"
#include "decoder/layer3/Layer3Internal.h"

#include <array>

namespace {

// A tree peek refills below this many held bits; no node is wider.
constexpr std::int32_t kPeekRefill = 11;
// Refill thresholds before a count-1 code: table A codes take up to 6 bits, table B 4, each
// followed by up to 4 sign bits.
constexpr std::int32_t kCount1ARefill = 10;
constexpr std::int32_t kCount1BRefill = 8;

inline std::uint32_t peekBits(Layer3BitReader& r, std::int32_t n) {
    if (r.held < kPeekRefill)
        readerFill(r);
    return readerTop(r, n);
}

// The four values of a count-1 quadruple by pattern vwxy and its sign bits (read MSB first, one
// per set pattern bit in the order v, w, x, y).
struct Count1Values {
    std::array<std::array<std::array<std::int8_t, 4>, 16>, 16> values{};
    std::array<std::int8_t, 16> signCount{};
    constexpr Count1Values() {
        for (int pattern = 0; pattern < 16; ++pattern) {
            int count = 0;
            for (int j = 0; j < 4; ++j)
                count += (pattern >> (3 - j)) & 1;
            signCount[pattern] = static_cast<std::int8_t>(count);
            for (int signs = 0; signs < (1 << count); ++signs) {
                int taken = 0;
                for (int j = 0; j < 4; ++j) {
                    if ((pattern >> (3 - j)) & 1) {
                        const bool negative = (signs >> (count - 1 - taken)) & 1;
                        values[pattern][signs][j] = negative ? -1 : 1;
                        ++taken;
                    }
                }
            }
        }
    }
};
constexpr Count1Values kCount1Values;

} // namespace

namespace {

// The loops below work on a local copy of the reader and store it back when done: through the
// caller's reference every store to `out` could alias the reader's fields, which would force
// them to memory after each value.
struct ReaderCopy {
    Layer3BitReader& home;
    Layer3BitReader r;
    explicit ReaderCopy(Layer3BitReader& reader) : home(reader), r(reader) {}
    ~ReaderCopy() { home = r; }
    ReaderCopy(const ReaderCopy&) = delete;
    ReaderCopy& operator=(const ReaderCopy&) = delete;
};

} // namespace

namespace {

// The pair decoder's shortcut: for each code of the big-value tables, the pair and its sign bits
// by the next kFastBits bits, wherever a root-level code and the signs that follow it fit in them
// (and no escape follows). Entry bits 0-3: bits taken (code and signs), 4-7: |x|, 8-11: |y|,
// 12: x is negative, 13: y is negative; 0 where the tree must be walked. Tables that share their
// code (16..23, 24..31: they differ in linbits only, and escapes never take the shortcut) share
// their entries.
constexpr std::int32_t kFastBits = 11;
constexpr int kFastCodes = 15;
static_assert(kFastBits <= kPeekRefill, "the refill before a pair leaves kPeekRefill bits held");

struct FastPairTables {
    // The last slot stays empty: a table without a slot of its own always walks the tree.
    std::uint16_t entries[kFastCodes + 1][1 << kFastBits];
    std::uint8_t codeOfTable[32];
    FastPairTables() : entries{} {
        for (auto& c : codeOfTable)
            c = kFastCodes;
        int codes = 0;
        for (int t = 0; t < 32; ++t) {
            const HuffmanTableDescriptor& table = kHuffmanTables[t];
            if (table.form == kHuffmanNoCode)
                continue;
            const int shared = t > 16 && t < 24 ? 16 : (t > 24 ? 24 : -1);
            if (shared >= 0 && kHuffmanTables[shared].root == table.root) {
                codeOfTable[t] = codeOfTable[shared];
                continue;
            }
            if (codes == kFastCodes)
                continue;
            codeOfTable[t] = static_cast<std::uint8_t>(codes);
            std::uint16_t* code = entries[codes++];
            for (std::uint32_t bits = 0; bits < (1u << kFastBits); ++bits) {
                // The root entry of the code these bits start; the root may be wider than the
                // shortcut, and a code no longer than the shortcut fills every entry it starts.
                const std::uint32_t index = table.width <= kFastBits
                                                ? bits >> (kFastBits - table.width)
                                                : bits << (table.width - kFastBits);
                const std::uint32_t entry =
                    kHuffmanNodes[static_cast<std::uint32_t>(table.root) + index];
                if (entry & kHuffmanLink)
                    continue;
                const int length = static_cast<int>(entry & 0xFF);
                const int x = static_cast<int>((entry >> 8) & 0xFF);
                const int y = static_cast<int>((entry >> 16) & 0xFF);
                const int taken = length + (x != 0) + (y != 0);
                if (length > kFastBits || taken > kFastBits)
                    continue;
                if (table.form == kHuffmanEscape && (x == 15 || y == 15))
                    continue;
                // The sign bits follow the code: x's first, then y's.
                int at = kFastBits - length;
                std::uint32_t xNegative = 0;
                std::uint32_t yNegative = 0;
                if (x != 0)
                    xNegative = (bits >> --at) & 1u;
                if (y != 0)
                    yNegative = (bits >> --at) & 1u;
                code[bits] = static_cast<std::uint16_t>(
                    static_cast<std::uint32_t>(taken) | static_cast<std::uint32_t>(x) << 4 |
                    static_cast<std::uint32_t>(y) << 8 | xNegative << 12 | yNegative << 13);
            }
        }
    }
};

const FastPairTables& fastPairTables() {
    static const FastPairTables tables;
    return tables;
}

inline std::int32_t withSign(std::uint32_t magnitude, std::uint32_t negative) {
    const std::int32_t m = static_cast<std::int32_t>(magnitude);
    return negative ? -m : m;
}

} // namespace

void prepareHuffmanDecoding() {
    fastPairTables();
}

void decodeBigValues(Layer3BitReader& reader, std::int32_t* out, int lines, int tableIndex) {
    if (lines <= 0)
        return;
    ReaderCopy local(reader);
    Layer3BitReader& r = local.r;
    const HuffmanTableDescriptor& table = kHuffmanTables[tableIndex & 31];
    const int pairs = lines / 2;
    if (table.form == kHuffmanNoCode) {
        for (int i = 0; i < 2 * pairs; ++i)
            out[i] = 0;
        return;
    }
    const FastPairTables& shortcuts = fastPairTables();
    const std::uint16_t* fast = shortcuts.entries[shortcuts.codeOfTable[tableIndex & 31]];
    const std::uint32_t* nodes = kHuffmanNodes;
    const std::int32_t linbits = table.linbits;
    const bool escape = table.form == kHuffmanEscape;
    const std::uint32_t root = static_cast<std::uint32_t>(table.root);
    const std::int32_t rootWidth = table.width;
    for (int i = 0; i < pairs; ++i) {
        // The same refill as the tree walk's first peek, so the reader loads exactly the bytes
        // it always has.
        if (r.held < kPeekRefill)
            readerFill(r);
        const std::uint32_t shortcut = fast[readerTop(r, kFastBits)];
        std::int32_t x;
        std::int32_t y;
        if (shortcut != 0) {
            r.held -= static_cast<std::int32_t>(shortcut & 15u);
            x = withSign((shortcut >> 4) & 15u, (shortcut >> 12) & 1u);
            y = withSign((shortcut >> 8) & 15u, (shortcut >> 13) & 1u);
        } else {
            std::int32_t width = rootWidth;
            std::uint32_t entry = nodes[root + peekBits(r, width)];
            while (entry & kHuffmanLink) {
                r.held -= width;
                width = static_cast<std::int32_t>((entry >> 24) & 15);
                entry = nodes[(entry & 0xFFFFFFu) + peekBits(r, width)];
            }
            r.held -= static_cast<std::int32_t>(entry & 0xFF);
            x = static_cast<std::int32_t>((entry >> 8) & 0xFF);
            y = static_cast<std::int32_t>((entry >> 16) & 0xFF);
            if (escape && x == 15)
                x += static_cast<std::int32_t>(readerGetLinbits(r, linbits));
            if (x != 0 && readerSignBit(r))
                x = -x;
            if (escape && y == 15)
                y += static_cast<std::int32_t>(readerGetLinbits(r, linbits));
            if (y != 0 && readerSignBit(r))
                y = -y;
        }
        out[2 * i] = x;
        out[2 * i + 1] = y;
        if (readerOverrun(r))
            return;
    }
}

int decodeCount1(Layer3BitReader& reader, std::int32_t* out, int lines, int bitBudget, int tableB,
                 int linesBefore) {
    ReaderCopy local(reader);
    Layer3BitReader& r = local.r;
    const int quads = lines / 4;
    int budget = bitBudget;
    int decoded = 0;
    int last = -1;
    std::uint32_t lastPattern = 0;
    for (int q = 0; q < quads; ++q) {
        std::uint32_t pattern = 0;
        if (tableB) {
            if (budget < 4)
                break;
            budget -= 4;
            if (r.held < kCount1BRefill)
                readerFill(r);
            pattern = ~readerTop(r, 4) & 15u;
            r.held -= 4;
        } else {
            if (budget <= 0)
                break;
            if (r.held < kCount1ARefill)
                readerFill(r);
            const std::uint8_t* code = kCount1TableA[readerTop(r, 6)];
            r.held -= code[0];
            budget -= code[0];
            pattern = code[1];
        }
        // The sign bits are held: the refill above left at least 4 behind the code.
        const int signCount = kCount1Values.signCount[pattern];
        const std::uint32_t signs = readerTop(r, signCount);
        r.held -= signCount;
        budget -= signCount;
        const std::array<std::int8_t, 4>& v = kCount1Values.values[pattern][signs];
        std::int32_t* o = out + 4 * q;
        o[0] = v[0];
        o[1] = v[1];
        o[2] = v[2];
        o[3] = v[3];
        decoded = q + 1;
        if (pattern != 0) {
            last = q;
            lastPattern = pattern;
        }
        if (readerOverrun(r))
            break;
    }
    if (budget < 0) {
        // The last quadruple ran past the channel's bits: drop it. Without one, the end of the
        // big-value region is dropped instead (when there is one).
        std::int32_t* v = nullptr;
        if (decoded > 0) {
            v = out + 4 * (decoded - 1);
        } else if (linesBefore >= 4) {
            v = out - 4;
        }
        if (v != nullptr) {
            for (int j = 0; j < 4; ++j)
                v[j] = 0;
        }
    }
    if (last < 0)
        return 0;
    return (lastPattern & 3u) ? 4 * last + 4 : 4 * last + 2;
}
