#include "decoder/FrameHeader.h"

#include <algorithm>
#include <cstdint>

namespace {

// kbit/s by [ID][layer code][bitrate_index]; layer code 3 = Layer I, 2 = II, 1 = III.
constexpr std::int32_t kBitrates[2][4][16] = {
    // ID 0: lower sampling frequencies (Layer I; Layers II and III share one row)
    {{},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    // ID 1: MPEG-1
    {{},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
};

// Sampling frequency in Hz by [ID][sampling_frequency]; MPEG-2.5 (eleven-bit sync) halves the
// ID 0 row.
constexpr std::int32_t kSampleRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};

// A free-format frame is at least this long...
constexpr std::int32_t kFreeFormatMinLength = 24;
// ...and its successor starts before this offset.
constexpr std::int32_t kFreeFormatSearchEnd = 2000;

bool isSyncPair(std::uint8_t b0, std::uint8_t b1) {
    return b0 == 0xFF && ((b1 & 0xF0) == 0xF0 || (b1 & 0xF0) == 0xE0);
}

// Sampling frequency / 50 (the row's, not halved for MPEG-2.5): the frame-length divisor.
std::int32_t divisorOf(const FrameHeader& h) {
    return kSampleRates[h.ID & 1][h.sampling_frequency] / 50;
}

} // namespace

std::int32_t tableBitrateKbps(const FrameHeader& header) {
    return kBitrates[header.ID & 1][int(header.layer) & 3][header.bitrate_index & 15];
}

std::int32_t sampleRateHz(const FrameHeader& header) {
    if (header.sampling_frequency < 0 || header.sampling_frequency > 2) {
        return 0;
    }
    const std::int32_t rate = kSampleRates[header.ID & 1][header.sampling_frequency];
    return header.syncKind == 2 ? rate / 2 : rate;
}

std::int32_t tableFrameLength(const FrameHeader& header) {
    const std::int32_t rate = tableBitrateKbps(header);
    if (rate == 0 || sampleRateHz(header) == 0) {
        return 0;
    }
    const std::int32_t divisor = divisorOf(header);
    switch (header.layer) {
    case Layer::I:
        return (rate * 240 / divisor) * 4;
    case Layer::II:
        return rate * 2880 / divisor;
    case Layer::III:
        // MPEG-2 frames hold half the samples; MPEG-2.5's halved frequency makes up for it.
        if (header.ID == 1 || header.syncKind == 2) {
            return rate * 2880 / divisor;
        }
        return rate * 1440 / divisor;
    case Layer::Reserved:
        break;
    }
    return 0;
}

std::int32_t freeFormatFrameLength(const std::uint8_t* bytes, std::int32_t available) {
    if (available < 4) {
        return 0;
    }
    const std::int32_t slot = Layer((bytes[1] >> 1) & 3) == Layer::I ? 4 : 1;
    const std::int32_t pad = (bytes[2] >> 1) & 1;
    const std::int32_t limit = available - 3;
    std::int32_t start = kFreeFormatMinLength;
    for (;;) {
        std::int32_t p = start;
        while (p < limit && !(bytes[p] == bytes[0] && bytes[p + 1] == bytes[1])) {
            ++p;
        }
        if (p >= limit) {
            return 0;
        }
        const std::int32_t candidate = p - pad * slot;
        if (candidate <= 0) {
            return 0;
        }
        // Every predicted frame start inside the searched bytes must carry the same header.
        std::int32_t pos = candidate + pad * slot;
        std::int32_t count = 0;
        bool chained = true;
        while (pos <= limit) {
            if (bytes[pos] != bytes[0] || bytes[pos + 1] != bytes[1]) {
                chained = false;
                break;
            }
            ++count;
            pos += candidate + ((bytes[pos + 2] >> 1) & 1) * slot;
        }
        if (chained && count > 0) {
            return candidate;
        }
        start = p + 1;
        if (start >= kFreeFormatSearchEnd) {
            return 0;
        }
    }
}

bool readFrameHeaderFields(const std::uint8_t* bytes, FrameHeader& header) {
    header.syncKind = 0;
    if (bytes[0] != 0xFF) {
        return false;
    }
    if ((bytes[1] & 0xF0) == 0xF0) {
        header.syncKind = 1;
    } else if ((bytes[1] & 0xF0) == 0xE0) {
        header.syncKind = 2;
    } else {
        return false;
    }
    header.ID = (bytes[1] >> 3) & 1;
    header.layer = Layer((bytes[1] >> 1) & 3);
    header.protection_bit = bytes[1] & 1;
    header.bitrate_index = (bytes[2] >> 4) & 15;
    header.sampling_frequency = (bytes[2] >> 2) & 3;
    header.padding_bit = (bytes[2] >> 1) & 1;
    header.private_bit = bytes[2] & 1;
    header.mode = (bytes[3] >> 6) & 3;
    header.mode_extension = (bytes[3] >> 4) & 3;
    header.copyright = (bytes[3] >> 3) & 1;
    header.original_copy = (bytes[3] >> 2) & 1;
    header.emphasis = bytes[3] & 3;
    return true;
}

std::int32_t parseFrameHeader(const std::uint8_t* bytes, std::int32_t available,
                              FrameHeader& header) {
    // Four bytes make a header; a sync at the very end of a block is no header.
    if (available < 4) {
        header.syncKind = 0;
        return 0;
    }
    if (!readFrameHeaderFields(bytes, header) || header.layer == Layer::Reserved) {
        return 0;
    }
    if (header.bitrate_index == 0) {
        // A free-format stream with the reserved sampling index has no sampling frequency.
        if (header.sampling_frequency == 3) {
            return 0;
        }
        return freeFormatFrameLength(bytes, std::min(available, kFreeFormatSearchBytes));
    }
    return tableFrameLength(header);
}

std::int32_t parseFrameHeaderAndBitrate(const std::uint8_t* bytes, std::int32_t available,
                                        FrameHeader& header, std::int32_t& bitrate) {
    bitrate = 0;
    const std::int32_t length = parseFrameHeader(bytes, available, header);
    if (length == 0) {
        return 0;
    }
    if (header.bitrate_index > 0) {
        bitrate = tableBitrateKbps(header) * 1000;
        return length;
    }
    // A free-format frame found far into the block (up to 10000 bytes) overflows 32 bits here:
    // the product is formed in 64 bits and the result capped.
    const std::int64_t product = std::int64_t(length) * divisorOf(header);
    std::int64_t rate;
    switch (header.layer) {
    case Layer::III:
        if (header.ID == 1) {
            rate = product * 1000 / 2880;
        } else if (header.syncKind == 1) {
            rate = product * 1000 / 1440;
        } else {
            rate = product * 500 / 1440;
        }
        break;
    case Layer::II:
        rate = product * 1000 / 2880;
        break;
    default: // Layer I
        rate = product * 1000 / 960;
        break;
    }
    bitrate = std::int32_t(std::min<std::int64_t>(rate, INT32_MAX));
    return length;
}

std::int32_t findFrameHeader(const std::uint8_t* bytes, std::int32_t available, FrameHeader& header,
                             std::int32_t& bitrate, std::int32_t& skipped) {
    for (std::int32_t i = 0; i <= available - 2; ++i) {
        if (isSyncPair(bytes[i], bytes[i + 1])) {
            skipped = i;
            return parseFrameHeaderAndBitrate(bytes + i, available - i, header, bitrate);
        }
    }
    return 0;
}
