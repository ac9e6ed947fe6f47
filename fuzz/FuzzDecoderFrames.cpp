// Feeds arbitrary bytes straight to the decoder, as frames of a stream configured from a header
// the first-frame scan could have accepted. No three consistent frames are needed, so every
// input reaches the Layer II and Layer III frame decoders, the bit reservoir and the synthesis.
//
// Input: the stream itself. Its first four bytes are the configuring header, with the fields the
// scan guarantees forced into range (sync, Layer II or III, a real sampling frequency); its frame
// length is the header's own when that fits a frame window, else taken from bytes 4 and 5.
#include "decoder/Decoder.h"
#include "decoder/FrameHeader.h"
#include "fuzz/FuzzHarness.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The frame window of the track source: the longest frame plus padding, then a zero margin.
constexpr int kWindowBytes = 1441;
constexpr int kWindowMargin = 16;
constexpr int kSmallestFrame = 24;
constexpr int kPcmRoom = 4608;

struct Work {
    DecoderStatePtr state = createDecoderState();
    std::uint8_t window[kWindowBytes + kWindowMargin];
};

// The next offset from `from` on where a frame sync (0xFF, then a 0xE or 0xF high nibble) starts,
// or the input's end.
std::size_t nextSync(fuzz::Bytes input, std::size_t from) {
    for (std::size_t i = from; i + 1 < input.size(); ++i) {
        if (input[i] == 0xFF && (input[i + 1] & 0xE0) == 0xE0) {
            return i;
        }
    }
    return input.size();
}

} // namespace

void fuzzOne(fuzz::Bytes input) {
    if (input.size() < 6) {
        return;
    }
    std::uint8_t first[4] = {0xFF, std::uint8_t(input[1] | 0xE0), input[2], input[3]};
    if (((first[1] >> 1) & 3) == 0 || ((first[1] >> 1) & 3) == 3) {
        first[1] = std::uint8_t((first[1] & 0xF9) | 0x02); // Layer III
    }
    if (((first[2] >> 2) & 3) == 3) {
        first[2] &= 0xF3;
    }
    if (((first[2] >> 4) & 15) == 15) {
        first[2] &= 0x0F; // free format
    }
    FrameHeader header;
    std::int32_t frameLength = parseFrameHeader(first, 4, header);
    if (frameLength < kSmallestFrame || frameLength >= kWindowBytes) {
        frameLength = kSmallestFrame + (input[4] | input[5] << 8) % (kWindowBytes - kSmallestFrame);
    }

    static auto work = std::make_unique<Work>();
    auto pcm = std::make_unique<std::int16_t[]>(kPcmRoom / 2);
    resetDecoder(*work->state);
    configureDecoder(*work->state, header, frameLength);
    const OutputFormat format = copyOutputFormat(*work->state);
    fuzz::expect(format.totalSamplesPerFrame * 2 <= kPcmRoom, "a frame fits the PCM room");

    std::size_t pos = 0;
    for (int step = 0; step < fuzz::kMaxFramesPerInput && pos < input.size(); ++step) {
        const std::size_t count = std::min<std::size_t>(kWindowBytes, input.size() - pos);
        std::memset(work->window, 0, sizeof work->window);
        std::memcpy(work->window, input.data() + pos, count);
        if (pos == 0) {
            std::memcpy(work->window, first, 4);
        }
        const FrameResult r = decodeFrame(*work->state, work->window, kWindowBytes, pcm.get());
        fuzz::expect(r.consumed >= 0 && r.consumed <= kWindowBytes, "consumed within the window");
        fuzz::expect(r.pcmBytes >= 0 && r.pcmBytes <= kPcmRoom, "PCM fits its room");
        fuzz::expect(r.pcmBytes == 0 || r.pcmBytes == 2 * format.totalSamplesPerFrame,
                     "a frame is one frame of PCM");
        if (r.consumed > 0) {
            pos += std::size_t(r.consumed);
        } else {
            // What the frame feeding does after a rejection: restart, then on to the next sync.
            resetDecoder(*work->state);
            configureDecoder(*work->state, header, frameLength);
            pos = nextSync(input, pos + 1);
        }
    }
}
