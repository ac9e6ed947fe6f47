#include "playback/Player.h"

#include <cstdio>
#include <cstring>

namespace {

// Whether any buffer is still with the device.
bool anyQueued(const WaveHeader* headers) {
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        if (headers[i].flags & kWaveInQueue) {
            return true;
        }
    }
    return false;
}

} // namespace

Player::Player(WaveOut& waveDevice, PlayerOwner& windowOwner)
    : device(waveDevice), owner(windowOwner) {
    analyzer.create(kAnalyzerLength);
    // One block for all buffers, zeroed, for the whole life of the player.
    bufferMemory = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(WaveBuffer::kCount) *
                                                    WaveBuffer::kBytes / 2);
    analysisScratch = std::make_unique<double[]>(WaveBuffer::kBytes);
    nextTrackProbe = std::make_unique<TrackSource>();
}

Player::~Player() {
    // The device must not keep reading buffer memory that is about to go.
    if (state == PlayerState::Playing || state == PlayerState::Paused) {
        device.reset();
        for (WaveHeader& header : waveHeaders) {
            device.unprepare(header);
        }
        device.close();
    }
    analyzer.destroy();
}

const char* Player::titleOfPath(const char* trackPath) {
    const char* title = trackPath;
    for (const char* p = trackPath; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            title = p + 1;
        }
    }
    return title;
}

std::intptr_t Player::currentStamp() const {
    if (source.sampleRate() == 0) {
        return 0;
    }
    return static_cast<std::intptr_t>(source.playedSamples() * 10 / source.sampleRate());
}

void Player::describeSource(char* rateText, char* rateBitText) const {
    std::snprintf(rateText, kTextCapacity, "%.1f", source.sampleRate() * 0.001);
    // An "Info" header carries a quality value too, but marks a constant bit rate.
    if (source.xing() && (source.xing()->flags & XingInfo::kQualityFlag) != 0 &&
        !source.xing()->constantRate) {
        std::snprintf(rateBitText, kTextCapacity, "VBR");
    } else {
        std::snprintf(rateBitText, kTextCapacity, "%u",
                      static_cast<std::uint32_t>(source.bitrate()) / 1000u);
    }
}

bool Player::open(const char* trackPath) {
    state = PlayerState::NoTrack;
    trackPending = false;
    sourceEnded = false;
    if (!source.open(trackPath)) {
        return false;
    }
    std::snprintf(path, sizeof path, "%s", trackPath);
    describeSource(sampleRateText, bitrateText);
    owner.setTitle(title());
    format = source.outputFormat();
    state = PlayerState::Stopped;
    return true;
}

void Player::play() {
    switch (state) {
    case PlayerState::Paused:
        pause();
        break;
    case PlayerState::Playing:
        // From the top without closing the device; the returned buffers refill from the start.
        source.rewind();
        resetOutput();
        break;
    case PlayerState::Stopped:
        if (const int result = start(); result != kWaveOk) {
            owner.playbackFailed(result == kWaveBadFormat
                                     ? "The sound device cannot play this track's format."
                                     : "The sound device cannot be opened.");
        }
        break;
    case PlayerState::NoTrack:
        break;
    }
}

void Player::pause() {
    if (state == PlayerState::Paused) {
        if (resetPending) {
            resetOutput();
        }
        device.restart();
        resetPending = false;
        state = PlayerState::Playing;
    } else if (state == PlayerState::Playing) {
        device.pause();
        resetPending = false;
        state = PlayerState::Paused;
    }
}

void Player::stop() {
    if (state == PlayerState::Paused) {
        device.restart();
        source.rewind();
        closeDevice();
    } else if (state == PlayerState::Playing) {
        source.rewind();
        closeDevice();
    }
}

void Player::resetOutput() {
    device.reset();
    for (WaveHeader& header : waveHeaders) {
        header.user = WaveBuffer::kNoStamp;
    }
    // The audio of a track the source has moved on to is gone with the rest: the window shows
    // that track now, since whatever plays next comes from it.
    for (bool& starts : trackStartsIn) {
        starts = false;
    }
    if (trackPending) {
        showPendingTrack();
    }
    sourceEnded = false;
    analyzer.clearWork();
    source.restartDecoder();
}

int Player::start() {
    const WaveFormat waveFormat =
        pcmFormat(format.channelCount, format.sampleRate, format.bitsPerSample);
    const int result = device.open(waveFormat, *this);
    if (result != kWaveOk) {
        return result;
    }
    state = PlayerState::Playing;
    const std::uint32_t session = ++startCount;
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        // A track that ends while priming ends playback (or moves to the next track, which
        // primes its own buffers); the rest of this loop would queue buffers twice.
        if (state != PlayerState::Playing || startCount != session) {
            break;
        }
        WaveHeader& header = waveHeaders[i];
        header.flags = 0;
        header.data = slice(i);
        onBufferDone(header);
    }
    return kWaveOk;
}

void Player::closeDevice() {
    resetOutput();
    owner.drainPendingEvents();
    for (WaveHeader& header : waveHeaders) {
        device.unprepare(header);
    }
    device.close();
    state = PlayerState::Stopped;
    position = 0;
}

void Player::onBufferDone(WaveHeader& header) {
    feedPlayedBuffer(header);
    const auto index = static_cast<std::size_t>(&header - waveHeaders);
    if (index < WaveBuffer::kCount && trackStartsIn[index]) {
        trackStartsIn[index] = false;
        if (trackPending) {
            showPendingTrack();
        }
    }
    if (header.user != WaveBuffer::kNoStamp) {
        position = static_cast<std::int32_t>(header.user);
    }
    if (fillBuffer(header) > 0) {
        header.user = currentStamp();
        device.prepare(header);
        if (device.write(header) != kWaveOk) {
            onDeviceFailed(); // the device refuses buffers once it has failed
        }
        return;
    }
    // The track has ended for this buffer.
    device.unprepare(header);
    if (anyQueued(waveHeaders)) {
        return;
    }
    // The last one: the window moves on to the next track, if there is one.
    if (owner.sendCommand(PlayerOwner::kNextCommand) != 0) {
        return;
    }
    device.close();
    state = PlayerState::Stopped;
    position = 0;
    source.rewind();
    owner.invalidate();
}

int Player::fillBuffer(WaveHeader& header) {
    int fill = 0;
    bool continued = false; // one hand-over per buffer: a next track without frames ends it
    for (;;) {
        // fill <= 8192 here, so a frame of at most 4608 bytes still fits in the 13192.
        const int n =
            sourceEnded
                ? 0
                : source.decodeNextFrame(reinterpret_cast<std::int16_t*>(header.data + fill)).bytes;
        if (n <= 0) {
            if (!continued && !sourceEnded && continueWithNextTrack()) {
                continued = true;
                const auto index = static_cast<std::size_t>(&header - waveHeaders);
                if (index < WaveBuffer::kCount) {
                    trackStartsIn[index] = true;
                }
                continue;
            }
            break;
        }
        fill += n;
        if (fill > WaveBuffer::kRefillThreshold) {
            break;
        }
    }
    header.bufferLength = static_cast<std::uint32_t>(fill);
    return fill;
}

void Player::onDeviceFailed() {
    if (state != PlayerState::Playing && state != PlayerState::Paused) {
        return; // already stopped (a refused write came first)
    }
    source.rewind();
    closeDevice();
    owner.invalidate();
    owner.playbackFailed("The sound device stopped playing. Press Play to try again.");
}

bool Player::continueWithNextTrack() {
    if (state != PlayerState::Playing ||
        !owner.trackAfter(source.path(), pendingPath, sizeof pendingPath)) {
        return false;
    }
    // A track of another format, or one that does not open, is left to the owner's Next
    // command once the queued audio has played: it reopens the device (or reports the track).
    const bool opens = nextTrackProbe->open(pendingPath);
    const OutputFormat next = nextTrackProbe->outputFormat();
    if (!opens || next.channelCount != format.channelCount ||
        next.sampleRate != format.sampleRate || next.bitsPerSample != format.bitsPerSample ||
        !source.open(pendingPath)) {
        sourceEnded = true;
        return false;
    }
    describeSource(pendingSampleRateText, pendingBitrateText);
    trackPending = true;
    return true;
}

void Player::showPendingTrack() {
    trackPending = false;
    std::memcpy(path, pendingPath, sizeof path);
    std::memcpy(sampleRateText, pendingSampleRateText, sizeof sampleRateText);
    std::memcpy(bitrateText, pendingBitrateText, sizeof bitrateText);
    owner.setTitle(title());
    owner.trackChanged();
}

void Player::feedPlayedBuffer(const WaveHeader& header) {
    int count = 0;
    if (header.data != nullptr) {
        const std::uint32_t bytes =
            header.bufferLength < WaveBuffer::kBytes ? header.bufferLength : WaveBuffer::kBytes;
        const auto* samples = reinterpret_cast<const std::int16_t*>(header.data);
        if (format.channelCount >= 2) {
            count = static_cast<int>(bytes / 4);
            for (int i = 0; i < count; ++i) {
                // Integer average, truncated toward zero: -3 and 0 give -1.
                analysisScratch[i] = (samples[2 * i] + samples[2 * i + 1]) / 2;
            }
        } else {
            count = static_cast<int>(bytes / 2);
            for (int i = 0; i < count; ++i) {
                analysisScratch[i] = samples[i];
            }
        }
    }
    // The next timer tick loads the transform: buffers come back faster than it ticks.
    analyzer.push(analysisScratch.get(), count);
    spectrumDataReady = true;
}
