#pragma once

#include "playback/Player.h"

// What the player tests look at behind the shell's API: the buffer ring, the source and the
// analyser's input.
struct PlayerTestPeer {
    static const WaveHeader& header(const Player& player, int i) { return player.waveHeaders[i]; }
    static std::uint8_t* slice(Player& player, int i) { return player.slice(i); }
    static const TrackSource& source(const Player& player) { return player.source; }
    static const std::uint8_t* bufferMemory(const Player& player) {
        return reinterpret_cast<const std::uint8_t*>(player.bufferMemory.get());
    }
    static void feedPlayedBuffer(Player& player, const WaveHeader& header, int channels) {
        player.trackFormat.channelCount = channels;
        player.feedPlayedBuffer(header);
    }
    static WaveStatus start(Player& player) { return player.start(); }
};
