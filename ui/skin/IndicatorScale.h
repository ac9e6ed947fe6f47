#pragma once

#include "ui/skin/SkinLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

// What the seek and volume indicators stand for: positions on their tracks (skin_layout) turned
// into values and back. The window, the menus and MPRIS all read the volume through
// volumeLevel, so that one device word gives one value everywhere.
namespace skin_layout {

// One volume for the device's word (left in the low 16 bits, right in the high 16 bits): the
// average of the two channels, rounded down. 0x80004000 -> 24576.
constexpr int volumeLevel(std::uint32_t deviceVolume) {
    return int(((deviceVolume & 0xFFFF) + (deviceVolume >> 16)) / 2);
}

// The volume while the indicator is dragged to `x`: 161 -> 0, 231 -> 65535.
constexpr int volumeAtDragX(int x) {
    return (std::clamp(x, kVolumeTrack.minX(), kVolumeTrack.dragMaxX()) - kVolumeTrack.minX()) *
           kMaxVolume / kVolumeTrack.dragTravel();
}

// Where a volume set by a value (wheel, keys, MPRIS) puts the indicator, on the drag's scale.
constexpr int dragXForVolume(int level) {
    return kVolumeTrack.minX() +
           std::clamp(level, 0, kMaxVolume) * kVolumeTrack.dragTravel() / kMaxVolume;
}

// The indicator for the device's volume at start-up: 161 for 0, 233 for 0xFFFFFFFF (72 pixels
// for 0..65535, over the panel's right bevel).
inline int volumeIndicatorX(std::uint32_t deviceVolume) {
    constexpr double kPixelsPerStep =
        double(kVolumeTrack.shownMaxX() - kVolumeTrack.minX()) / kMaxVolume;
    return kVolumeTrack.minX() + int(volumeLevel(deviceVolume) * kPixelsPerStep);
}

// The seek indicator for a playing position, 7..194; none when the track is shorter than 1 s.
inline std::optional<int> seekIndicatorX(std::uint32_t positionTenths, double durationSeconds) {
    if (!(durationSeconds >= 1)) {
        return std::nullopt;
    }
    const IndicatorTrack& track = kSeekTrack;
    const double x = std::trunc(double(positionTenths / 10) * track.dragTravel() / durationSeconds +
                                track.minX());
    return int(std::clamp(x, double(track.minX()), double(track.shownMaxX())));
}

// The part of the track (0 ... 1) the seek indicator dragged to `x` stands for.
constexpr double seekFractionAtDragX(int x) {
    return double(x - kSeekTrack.minX()) / kSeekTrack.dragTravel();
}

} // namespace skin_layout
