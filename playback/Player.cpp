#include "playback/Player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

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

Player::Player(WaveOut& waveDevice, PlayerListener& playerListener)
    : device(waveDevice), listener(playerListener) {
    spectrumAnalyzer.create(kAnalyzerLength);
    // One block for all buffers, zeroed, for the whole life of the player.
    bufferMemory = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(WaveBuffer::kCount) *
                                                    WaveBuffer::kBytes / 2);
    analysisScratch = std::make_unique<double[]>(WaveBuffer::kBytes / 2);
    nextTrackProbe = std::make_unique<TrackSource>();
    nextTrackProbe->setReadsTags(false); // it only checks the format
}

Player::~Player() {
    // The device must not keep reading buffer memory that is about to go. The listener is not
    // told: it may be going away too.
    if (playerState == PlayerState::Playing || playerState == PlayerState::Paused) {
        device.reset();
        for (WaveHeader& header : waveHeaders) {
            device.unprepare(header);
        }
        device.close();
    }
    spectrumAnalyzer.destroy();
}

void Player::setState(PlayerState state) {
    if (playerState != state) {
        playerState = state;
        listener.stateChanged(state);
    }
}

std::intptr_t Player::currentStamp() const {
    if (source.stream().sampleRate() == 0) {
        return 0;
    }
    return static_cast<std::intptr_t>(source.playedSamples() * 10 / source.stream().sampleRate());
}

void Player::describeSource(char* rateText, char* rateBitText) const {
    std::snprintf(rateText, kTextCapacity, "%.1f", source.stream().sampleRate() * 0.001);
    if (source.stream().headerSaysVariableRate()) {
        std::snprintf(rateBitText, kTextCapacity, "VBR");
    } else {
        std::snprintf(rateBitText, kTextCapacity, "%u",
                      static_cast<std::uint32_t>(source.stream().bitrate()) / 1000u);
    }
}

OpenError Player::probe(const char* trackPath) {
    // The hand-over's source: it holds nothing between two buffers.
    return nextTrackProbe->open(trackPath) ? OpenError::None : nextTrackProbe->lastOpenError();
}

bool Player::open(const char* trackPath) {
    setState(PlayerState::NoTrack);
    trackPending = false;
    sourceEnded = false;
    if (!source.open(trackPath)) {
        return false;
    }
    std::snprintf(shownPath, sizeof shownPath, "%s", trackPath);
    shownTags = source.tags();
    describeSource(shownSampleRateText, shownBitrateText);
    trackFormat = source.outputFormat();
    listener.titleChanged(title());
    setState(PlayerState::Stopped);
    return true;
}

void Player::play() {
    switch (playerState) {
    case PlayerState::Paused:
        pause();
        break;
    case PlayerState::Playing:
        // From the top without closing the device; the returned buffers refill from the start.
        source.rewind();
        resetOutput();
        break;
    case PlayerState::Stopped:
        if (const WaveStatus status = start(); status != WaveStatus::Ok) {
            listener.playbackFailed(status);
        }
        break;
    case PlayerState::NoTrack:
        break;
    }
}

void Player::pause() {
    if (playerState == PlayerState::Paused) {
        if (resetPending) {
            resetOutput();
        }
        device.restart();
        resetPending = false;
        setState(PlayerState::Playing);
    } else if (playerState == PlayerState::Playing) {
        device.pause();
        resetPending = false;
        setState(PlayerState::Paused);
    }
}

void Player::stop() {
    if (playerState == PlayerState::Paused) {
        device.restart();
        source.rewind();
        closeDevice();
    } else if (playerState == PlayerState::Playing) {
        source.rewind();
        closeDevice();
    }
}

void Player::seekTo(double fraction) {
    if (playerState == PlayerState::NoTrack) {
        return;
    }
    // The target is a sample of the track as played; an empty region seeks to its start. A
    // fraction that is not a number (a shell's own arithmetic gone wrong) means the start.
    const double samples = static_cast<double>(source.stream().totalSamples());
    const double within = fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0;
    const auto sample = static_cast<std::uint64_t>(within * samples);
    source.seekToSample(sample);
    const std::uint32_t rate = std::max<std::uint32_t>(source.stream().sampleRate(), 1);
    positionTenths = static_cast<std::int32_t>(sample * 10 / rate);
    if (playerState == PlayerState::Playing) {
        resetOutput(); // queued audio goes; returning buffers refill from here
    }
}

void Player::setVolume(std::uint16_t level) {
    const std::uint32_t both = level;
    device.setVolume(both | both << 16);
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
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        if (parkedForPending[i]) { // out of the queue, like any buffer whose track had ended
            parkedForPending[i] = false;
            device.unprepare(waveHeaders[i]);
        }
    }
    if (trackPending) {
        takePendingTrack();
    }
    sourceEnded = false;
    spectrumAnalyzer.clearWork();
    source.restartDecoder();
}

WaveStatus Player::start() {
    const WaveFormat waveFormat =
        pcmFormat(trackFormat.channelCount, trackFormat.sampleRate, trackFormat.bitsPerSample);
    const WaveStatus status = device.open(waveFormat, *this);
    if (status != WaveStatus::Ok) {
        return status;
    }
    setState(PlayerState::Playing);
    const std::uint32_t session = ++startCount;
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        // A track that ends while priming ends playback (or moves to the next track, which
        // primes its own buffers); the rest of this loop would queue buffers twice.
        if (playerState != PlayerState::Playing || startCount != session) {
            break;
        }
        WaveHeader& header = waveHeaders[i];
        header.flags = 0;
        header.data = slice(i);
        onBufferDone(header);
    }
    return WaveStatus::Ok;
}

void Player::closeDevice() {
    resetOutput();
    listener.drainPendingEvents();
    for (WaveHeader& header : waveHeaders) {
        device.unprepare(header);
    }
    device.close();
    positionTenths = 0;
    setState(PlayerState::Stopped);
}

void Player::onBufferDone(WaveHeader& header) {
    feedPlayedBuffer(header);
    const auto index = static_cast<std::size_t>(&header - waveHeaders);
    bool shownNow = false;
    if (index < WaveBuffer::kCount && trackStartsIn[index]) {
        trackStartsIn[index] = false;
        if (trackPending) {
            takePendingTrack();
            shownNow = true;
        }
    }
    if (header.user != WaveBuffer::kNoStamp) {
        positionTenths = static_cast<std::int32_t>(header.user);
    }
    const bool queued = queueAgain(header);
    if (shownNow) {
        queueParked();
    }
    if (queued || anyQueued(waveHeaders)) {
        return;
    }
    // The last one: the listener may move on to another track.
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        if (parkedForPending[i]) { // a joined track that gave no audio: nothing will show it
            parkedForPending[i] = false;
            device.unprepare(waveHeaders[i]);
        }
    }
    if (listener.trackEnded()) {
        return;
    }
    device.close();
    positionTenths = 0;
    source.rewind();
    setState(PlayerState::Stopped);
}

bool Player::queueAgain(WaveHeader& header) {
    if (fillBuffer(header) > 0) {
        header.user = currentStamp();
        device.prepare(header);
        if (device.write(header) != WaveStatus::Ok) {
            onDeviceFailed(); // the device refuses buffers once it has failed
        }
        return true;
    }
    const auto index = static_cast<std::size_t>(&header - waveHeaders);
    if (trackPending && !sourceEnded && index < WaveBuffer::kCount) {
        parkedForPending[index] = true; // still prepared, for the track after the waiting one
        return false;
    }
    device.unprepare(header); // the track has ended for this buffer
    return false;
}

void Player::queueParked() {
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        if (!parkedForPending[i]) {
            continue;
        }
        if (playerState != PlayerState::Playing) {
            return; // a failed write closed the device
        }
        parkedForPending[i] = false;
        queueAgain(waveHeaders[i]);
    }
}

int Player::fillBuffer(WaveHeader& header) {
    int fill = 0;
    bool continued = false; // one hand-over per buffer: a next track without frames ends it
    for (;;) {
        // fill <= 8192 here, so a frame of at most 4608 bytes still fits in the 13192.
        const DecodedFrame frame =
            sourceEnded
                ? DecodedFrame{}
                : source.decodeNextFrame(reinterpret_cast<std::int16_t*>(header.data + fill));
        if (frame.status == DecodeStatus::NoPcm) {
            continue; // a frame the decoder passes over; the track goes on
        }
        const int n = frame.bytes; // 0: the track has ended (or its file can be read no further)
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
    if (playerState != PlayerState::Playing && playerState != PlayerState::Paused) {
        return; // already stopped (a refused write came first)
    }
    source.rewind();
    closeDevice();
    listener.playbackFailed(WaveStatus::DeviceLost);
}

bool Player::continueWithNextTrack() {
    // One track waits to be shown at a time: its path and tags stay until its first buffer
    // comes back, and the track after it joins once they have been taken (into that buffer,
    // refilled), so a short track is neither passed over by the window nor by Next.
    if (playerState != PlayerState::Playing || trackPending ||
        !listener.trackAfter(source.trackFile().path(), pendingPath, sizeof pendingPath)) {
        return false;
    }
    // A track of another format, or one that does not open, is left to the listener's answer
    // to trackEnded once the queued audio has played: it reopens the device (or reports it).
    const bool opens = nextTrackProbe->open(pendingPath);
    const OutputFormat next = nextTrackProbe->outputFormat();
    if (!opens || next.channelCount != trackFormat.channelCount ||
        next.sampleRate != trackFormat.sampleRate ||
        next.bitsPerSample != trackFormat.bitsPerSample || !source.open(pendingPath)) {
        sourceEnded = true;
        return false;
    }
    describeSource(pendingSampleRateText, pendingBitrateText);
    pendingTags = source.tags(); // the shown track's stay until its audio has played
    trackPending = true;
    return true;
}

void Player::takePendingTrack() {
    trackPending = false;
    std::memcpy(shownPath, pendingPath, sizeof shownPath);
    std::memcpy(shownSampleRateText, pendingSampleRateText, sizeof shownSampleRateText);
    std::memcpy(shownBitrateText, pendingBitrateText, sizeof shownBitrateText);
    std::swap(shownTags, pendingTags); // no allocation while playing
    listener.titleChanged(title());
    listener.trackChanged();
}

void Player::feedPlayedBuffer(const WaveHeader& header) {
    int count = 0;
    if (header.data != nullptr) {
        const std::uint32_t bytes =
            header.bufferLength < WaveBuffer::kBytes ? header.bufferLength : WaveBuffer::kBytes;
        const auto* samples = reinterpret_cast<const std::int16_t*>(header.data);
        if (trackFormat.channelCount >= 2) {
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
    spectrumAnalyzer.push(analysisScratch.get(), count);
    playedAudioWaiting = true;
}

const SpectrumAnalyzer& Player::transformPlayedAudio(std::span<const std::uint32_t> bins) {
    if (!spectrumAnalyzer.transformBins(bins)) {
        spectrumAnalyzer.transform();
    }
    playedAudioWaiting = false;
    return spectrumAnalyzer;
}
