#include "source/FrameFeeder.h"

#include <algorithm>
#include <cstring>

const char* decodeStatusText(DecodeStatus status) {
    switch (status) {
    case DecodeStatus::Pcm:
        return "decoded";
    case DecodeStatus::NoPcm:
        return "a frame gave no PCM: the decoder is not configured for the stream";
    case DecodeStatus::EndOfStream:
        return "end of the stream";
    case DecodeStatus::ReadFailed:
        return "the file ended or could not be read before the end of its MP3 data";
    }
    return "unknown status";
}

FrameFeeder::FrameFeeder() = default;

void FrameFeeder::reset() {
    resetDecoder(*decoder);
}

DecoderStatus FrameFeeder::configure(const FrameHeader& header, std::int32_t frameLength) {
    streamHeader = header;
    streamFrameLength = frameLength;
    resetDecoder(*decoder);
    return configureDecoder(*decoder, streamHeader, streamFrameLength);
}

void FrameFeeder::restart() {
    resetDecoder(*decoder);
    // What configure() was given: its status is the one that call returned.
    configureDecoder(*decoder, streamHeader, streamFrameLength);
}

int FrameFeeder::fillFrameWindow(TrackFile& file) {
    const int wanted =
        int(std::clamp<long long>(file.audioEnd() - file.position(), 0, kFrameWindowBytes));
    const int read = wanted > 0 ? file.peek(frameWindow, wanted) : 0;
    // Behind the bytes read (the audio's or the file's end), and in the margin, the window
    // holds zeros, never the bytes of an earlier frame.
    std::memset(frameWindow + read, 0, sizeof frameWindow - std::size_t(read));
    return read;
}

DecodedFrame FrameFeeder::decodeWholeFrame(TrackFile& file, StreamProperties& stream,
                                           std::int16_t* pcm) {
    // Whatever ends the stream, a short read on the way makes it a failure.
    const auto ended = [&file] {
        return DecodedFrame{
            file.readFailed() ? DecodeStatus::ReadFailed : DecodeStatus::EndOfStream, 0};
    };
    // After a restarted decoder accepted a rejected window once, a second rejection of the same
    // window goes to resync, so damaged data cannot keep the loop turning.
    bool retried = false;
    for (;;) {
        const int bytes = fillFrameWindow(file);
        if (bytes <= 0) {
            return ended();
        }
        if (stream.skipsInfoFrame() && file.position() == stream.audioStart()) {
            file.skip(stream.infoFrameBytes()); // the Xing/Info frame holds no audio
            continue;
        }
        // Behind the bytes there are the window holds zeros, so a short last frame (24 bytes at
        // 8 kbit/s) decodes whole; one that the region's end cuts off is dropped, whatever the
        // decoder made of the zeros.
        const FrameResult r = decodeFrame(*decoder, frameWindow, kFrameWindowBytes, pcm);
        if (r.consumed > bytes) {
            return ended();
        }
        if (r.consumed > 0) {
            file.skip(r.consumed);
            stream.noteDecodedFrame(r.consumed, frameWindow[2] >> 4);
            if (r.pcmBytes <= 0) {
                return {DecodeStatus::NoPcm, 0};
            }
            return {DecodeStatus::Pcm, r.pcmBytes};
        }
        restart();
        if (!retried) {
            const FrameResult test = decodeFrame(*decoder, frameWindow, kFrameWindowBytes, pcm);
            if (test.consumed > 0 && test.consumed <= bytes) {
                retried = true;
                continue;
            }
        }
        if (!file.resync()) {
            return ended();
        }
        restart();
        retried = false;
    }
}
