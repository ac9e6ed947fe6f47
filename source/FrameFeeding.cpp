#include "source/TrackSource.h"

void TrackSource::restartDecoder() {
    resetDecoder(decoder);
    configureDecoder(decoder, header, frameLength);
}

int TrackSource::decodeNextFrame(std::int16_t* pcm) {
    // After a restarted decoder accepted a rejected window once, a second rejection of the same
    // window goes to resync, so damaged data cannot keep the loop turning.
    bool retried = false;
    for (;;) {
        // The margin behind the window stays zero: it is never filled from the file.
        if (peek(frameWindow, kFrameWindowBytes) < kFrameWindowBytes) {
            return 0;
        }
        const FrameResult r = decodeFrame(decoder, frameWindow, kFrameWindowBytes, pcm);
        if (r.consumed > 0) {
            skip(r.consumed);
            ++frameIndex;
            return r.pcmBytes;
        }
        restartDecoder();
        if (!retried) {
            const FrameResult test = decodeFrame(decoder, frameWindow, kFrameWindowBytes, pcm);
            if (test.consumed > 0) {
                retried = true;
                continue;
            }
        }
        if (!resync()) {
            return 0;
        }
        restartDecoder();
        retried = false;
    }
}

void TrackSource::seekToFrame(std::uint32_t index) {
    frameIndex = index;
    long long offset;
    if (xing && (xing->flags & XingInfo::kFramesFlag) && (xing->flags & XingInfo::kTocFlag) &&
        xing->frames > 0) {
        const float percent = float(double(index) * 100.0 / double(xing->frames));
        offset = xingSeekOffset(xing->toc.data(), regionLength, percent);
    } else {
        offset = (long long)index * frameLength;
    }
    moveTo((long long)regionOffset + offset);
}
