/*
 * Derives the size fields of a PCM format from its three basic numbers, and maps a device status
 * to a fixed sentence that the caller must not free.
 */
#include "playback/WaveOut.h"

WaveFormat pcmFormat(int channels, int samplesPerSecond, int bitsPerSample) {
    WaveFormat format;
    format.formatTag = 1;
    format.channels = static_cast<std::uint16_t>(channels);
    format.samplesPerSecond = static_cast<std::uint32_t>(samplesPerSecond);
    format.bitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    // Rounded up to whole bytes on its own, not taken from blockAlign: 1 channel of 12 bits at
    // 8000 Hz gives 12000 here, while blockAlign becomes 2.
    format.averageBytesPerSecond =
        static_cast<std::uint32_t>((channels * bitsPerSample * samplesPerSecond + 7) / 8);
    format.blockAlign = static_cast<std::uint16_t>((channels * bitsPerSample + 7) / 8);
    format.extraSize = 0;
    return format;
}

const char* waveStatusText(WaveStatus status) {
    switch (status) {
    case WaveStatus::Ok:
        return "The sound device is working.";
    case WaveStatus::NoDevice:
        return "The sound device cannot be opened.";
    case WaveStatus::BadFormat:
        return "The sound device cannot play this track's format.";
    case WaveStatus::AlreadyOpen:
        return "The sound device is already playing another stream.";
    case WaveStatus::NotOpen:
        return "The sound device has no open stream.";
    case WaveStatus::StillQueued:
        return "The sound buffer is still queued for playing.";
    case WaveStatus::QueueFull:
        return "The sound device cannot take more buffers.";
    case WaveStatus::DeviceLost:
        return "The sound device stopped playing.";
    case WaveStatus::NoOutputThread:
        return "The sound device's output could not be set up.";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new status has no case.
    return "The sound device reported an unknown error.";
}
