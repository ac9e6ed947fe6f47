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

Player::Player(WaveOut& waveDevice, PlayerListener& listener)
    : device_(waveDevice), listener_(listener) {
    analyzer_.create(kAnalyzerLength);
    // One block for all buffers, zeroed, for the whole life of the player.
    bufferMemory_ = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(WaveBuffer::kCount) *
                                                     WaveBuffer::kBytes / 2);
    analysisScratch_ = std::make_unique<double[]>(WaveBuffer::kBytes);
    nextTrackProbe_ = std::make_unique<TrackSource>();
    nextTrackProbe_->setReadsTags(false); // it only checks the format
}

Player::~Player() {
    // The device must not keep reading buffer memory that is about to go. The listener is not
    // told: it may be going away too.
    if (state_ == PlayerState::Playing || state_ == PlayerState::Paused) {
        device_.reset();
        for (WaveHeader& header : waveHeaders_) {
            device_.unprepare(header);
        }
        device_.close();
    }
    analyzer_.destroy();
}

void Player::setState(PlayerState state) {
    if (state_ != state) {
        state_ = state;
        listener_.stateChanged(state);
    }
}

std::intptr_t Player::currentStamp() const {
    if (source_.stream().sampleRate() == 0) {
        return 0;
    }
    return static_cast<std::intptr_t>(source_.playedSamples() * 10 / source_.stream().sampleRate());
}

void Player::describeSource(char* rateText, char* rateBitText) const {
    std::snprintf(rateText, kTextCapacity, "%.1f", source_.stream().sampleRate() * 0.001);
    // An "Info" header carries a quality value too, but marks a constant bit rate.
    if (source_.stream().xing() && (source_.stream().xing()->flags & XingInfo::kQualityFlag) != 0 &&
        !source_.stream().xing()->constantRate) {
        std::snprintf(rateBitText, kTextCapacity, "VBR");
    } else {
        std::snprintf(rateBitText, kTextCapacity, "%u",
                      static_cast<std::uint32_t>(source_.stream().bitrate()) / 1000u);
    }
}

OpenError Player::probe(const char* trackPath) {
    // The hand-over's source: it holds nothing between two buffers.
    return nextTrackProbe_->open(trackPath) ? OpenError::None : nextTrackProbe_->lastOpenError();
}

bool Player::open(const char* trackPath) {
    setState(PlayerState::NoTrack);
    trackPending_ = false;
    sourceEnded_ = false;
    if (!source_.open(trackPath)) {
        return false;
    }
    std::snprintf(path_, sizeof path_, "%s", trackPath);
    tags_ = source_.tags();
    describeSource(sampleRateText_, bitrateText_);
    format_ = source_.outputFormat();
    listener_.titleChanged(title());
    setState(PlayerState::Stopped);
    return true;
}

void Player::play() {
    switch (state_) {
    case PlayerState::Paused:
        pause();
        break;
    case PlayerState::Playing:
        // From the top without closing the device; the returned buffers refill from the start.
        source_.rewind();
        resetOutput();
        break;
    case PlayerState::Stopped:
        if (const WaveStatus status = start(); status != WaveStatus::Ok) {
            listener_.playbackFailed(status);
        }
        break;
    case PlayerState::NoTrack:
        break;
    }
}

void Player::pause() {
    if (state_ == PlayerState::Paused) {
        if (resetPending_) {
            resetOutput();
        }
        device_.restart();
        resetPending_ = false;
        setState(PlayerState::Playing);
    } else if (state_ == PlayerState::Playing) {
        device_.pause();
        resetPending_ = false;
        setState(PlayerState::Paused);
    }
}

void Player::stop() {
    if (state_ == PlayerState::Paused) {
        device_.restart();
        source_.rewind();
        closeDevice();
    } else if (state_ == PlayerState::Playing) {
        source_.rewind();
        closeDevice();
    }
}

void Player::seekTo(double fraction) {
    if (state_ == PlayerState::NoTrack) {
        return;
    }
    // The target is a sample of the track as played; an empty region seeks to its start. A
    // fraction that is not a number (a shell's own arithmetic gone wrong) means the start.
    const double samples = static_cast<double>(source_.stream().totalSamples());
    const double within = fraction >= 0.0 ? std::min(fraction, 1.0) : 0.0;
    const auto sample = static_cast<std::uint64_t>(within * samples);
    source_.seekToSample(sample);
    const std::uint32_t rate = std::max<std::uint32_t>(source_.stream().sampleRate(), 1);
    position_ = static_cast<std::int32_t>(sample * 10 / rate);
    if (state_ == PlayerState::Playing) {
        resetOutput(); // queued audio goes; returning buffers refill from here
    }
}

void Player::setVolume(std::uint16_t level) {
    const std::uint32_t both = level;
    device_.setVolume(both | both << 16);
}

void Player::resetOutput() {
    device_.reset();
    for (WaveHeader& header : waveHeaders_) {
        header.user = WaveBuffer::kNoStamp;
    }
    // The audio of a track the source has moved on to is gone with the rest: the window shows
    // that track now, since whatever plays next comes from it.
    for (bool& starts : trackStartsIn_) {
        starts = false;
    }
    if (trackPending_) {
        takePendingTrack();
    }
    sourceEnded_ = false;
    analyzer_.clearWork();
    source_.restartDecoder();
}

WaveStatus Player::start() {
    const WaveFormat waveFormat =
        pcmFormat(format_.channelCount, format_.sampleRate, format_.bitsPerSample);
    const WaveStatus status = device_.open(waveFormat, *this);
    if (status != WaveStatus::Ok) {
        return status;
    }
    setState(PlayerState::Playing);
    const std::uint32_t session = ++startCount_;
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        // A track that ends while priming ends playback (or moves to the next track, which
        // primes its own buffers); the rest of this loop would queue buffers twice.
        if (state_ != PlayerState::Playing || startCount_ != session) {
            break;
        }
        WaveHeader& header = waveHeaders_[i];
        header.flags = 0;
        header.data = slice(i);
        onBufferDone(header);
    }
    return WaveStatus::Ok;
}

void Player::closeDevice() {
    resetOutput();
    listener_.drainPendingEvents();
    for (WaveHeader& header : waveHeaders_) {
        device_.unprepare(header);
    }
    device_.close();
    position_ = 0;
    setState(PlayerState::Stopped);
}

void Player::onBufferDone(WaveHeader& header) {
    feedPlayedBuffer(header);
    const auto index = static_cast<std::size_t>(&header - waveHeaders_);
    if (index < WaveBuffer::kCount && trackStartsIn_[index]) {
        trackStartsIn_[index] = false;
        if (trackPending_) {
            takePendingTrack();
        }
    }
    if (header.user != WaveBuffer::kNoStamp) {
        position_ = static_cast<std::int32_t>(header.user);
    }
    if (fillBuffer(header) > 0) {
        header.user = currentStamp();
        device_.prepare(header);
        if (device_.write(header) != WaveStatus::Ok) {
            onDeviceFailed(); // the device refuses buffers once it has failed
        }
        return;
    }
    // The track has ended for this buffer.
    device_.unprepare(header);
    if (anyQueued(waveHeaders_)) {
        return;
    }
    // The last one: the listener may move on to another track.
    if (listener_.trackEnded()) {
        return;
    }
    device_.close();
    position_ = 0;
    source_.rewind();
    setState(PlayerState::Stopped);
}

int Player::fillBuffer(WaveHeader& header) {
    int fill = 0;
    bool continued = false; // one hand-over per buffer: a next track without frames ends it
    for (;;) {
        // fill <= 8192 here, so a frame of at most 4608 bytes still fits in the 13192.
        const DecodedFrame frame =
            sourceEnded_
                ? DecodedFrame{}
                : source_.decodeNextFrame(reinterpret_cast<std::int16_t*>(header.data + fill));
        if (frame.status == DecodeStatus::NoPcm) {
            continue; // a frame the decoder passes over; the track goes on
        }
        const int n = frame.bytes; // 0: the track has ended (or its file can be read no further)
        if (n <= 0) {
            if (!continued && !sourceEnded_ && continueWithNextTrack()) {
                continued = true;
                const auto index = static_cast<std::size_t>(&header - waveHeaders_);
                if (index < WaveBuffer::kCount) {
                    trackStartsIn_[index] = true;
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
    if (state_ != PlayerState::Playing && state_ != PlayerState::Paused) {
        return; // already stopped (a refused write came first)
    }
    source_.rewind();
    closeDevice();
    listener_.playbackFailed(WaveStatus::DeviceLost);
}

bool Player::continueWithNextTrack() {
    if (state_ != PlayerState::Playing ||
        !listener_.trackAfter(source_.trackFile().path(), pendingPath_, sizeof pendingPath_)) {
        return false;
    }
    // A track of another format, or one that does not open, is left to the listener's answer
    // to trackEnded once the queued audio has played: it reopens the device (or reports it).
    const bool opens = nextTrackProbe_->open(pendingPath_);
    const OutputFormat next = nextTrackProbe_->outputFormat();
    if (!opens || next.channelCount != format_.channelCount ||
        next.sampleRate != format_.sampleRate || next.bitsPerSample != format_.bitsPerSample ||
        !source_.open(pendingPath_)) {
        sourceEnded_ = true;
        return false;
    }
    describeSource(pendingSampleRateText_, pendingBitrateText_);
    pendingTags_ = source_.tags(); // the shown track's stay until its audio has played
    trackPending_ = true;
    return true;
}

void Player::takePendingTrack() {
    trackPending_ = false;
    std::memcpy(path_, pendingPath_, sizeof path_);
    std::memcpy(sampleRateText_, pendingSampleRateText_, sizeof sampleRateText_);
    std::memcpy(bitrateText_, pendingBitrateText_, sizeof bitrateText_);
    std::swap(tags_, pendingTags_); // no allocation while playing
    listener_.titleChanged(title());
    listener_.trackChanged();
}

void Player::feedPlayedBuffer(const WaveHeader& header) {
    int count = 0;
    if (header.data != nullptr) {
        const std::uint32_t bytes =
            header.bufferLength < WaveBuffer::kBytes ? header.bufferLength : WaveBuffer::kBytes;
        const auto* samples = reinterpret_cast<const std::int16_t*>(header.data);
        if (format_.channelCount >= 2) {
            count = static_cast<int>(bytes / 4);
            for (int i = 0; i < count; ++i) {
                // Integer average, truncated toward zero: -3 and 0 give -1.
                analysisScratch_[i] = (samples[2 * i] + samples[2 * i + 1]) / 2;
            }
        } else {
            count = static_cast<int>(bytes / 2);
            for (int i = 0; i < count; ++i) {
                analysisScratch_[i] = samples[i];
            }
        }
    }
    // The next timer tick loads the transform: buffers come back faster than it ticks.
    analyzer_.push(analysisScratch_.get(), count);
    spectrumDataReady_ = true;
}

const SpectrumAnalyzer& Player::transformPlayedAudio(std::span<const std::uint32_t> bins) {
    if (!analyzer_.transformBins(bins)) {
        analyzer_.transform();
    }
    spectrumDataReady_ = false;
    return analyzer_;
}
