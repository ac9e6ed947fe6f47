#include "playback/WaveOut.h"

WaveFormat pcmFormat(int channels, int samplesPerSecond, int bitsPerSample) {
    WaveFormat format;
    format.formatTag = 1;
    format.channels = static_cast<std::uint16_t>(channels);
    format.samplesPerSecond = static_cast<std::uint32_t>(samplesPerSecond);
    format.bitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    format.averageBytesPerSecond =
        static_cast<std::uint32_t>((channels * bitsPerSample * samplesPerSecond + 7) / 8);
    format.blockAlign = static_cast<std::uint16_t>((channels * bitsPerSample + 7) / 8);
    format.extraSize = 0;
    return format;
}
