#pragma once

#include "platform/system/CoverArtFile.h"
#include "ui/mpris/MprisService.h"
#include "ui/mpris/MprisTarget.h"

#include <functional>

class ShellCore;

// The player as an MPRIS media player: answers the service from the shell core's player and
// play list, drives them through the same commands as the window, and tells the service what
// changed.
class MprisBridge final : public MprisTarget {
  public:
    // `raise` brings the window to the front.
    MprisBridge(ShellCore& core, std::function<void()> raise);
    ~MprisBridge() override;
    MprisBridge(const MprisBridge&) = delete;
    MprisBridge& operator=(const MprisBridge&) = delete;

    const MprisService& service() const { return mpris; }

    MprisPlayback playbackStatus() const override;
    bool hasTrack() const override;
    std::string title() const override;
    std::string path() const override;
    // The player's tags; the cover goes to a file of its own once per track.
    MprisTrackTags trackTags() const override;
    std::int64_t lengthMicroseconds() const override;
    std::int64_t positionMicroseconds() const override;
    double volume() const override;
    bool canGoNext() const override;
    bool canGoPrevious() const override;

    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekTo(std::int64_t positionMicroseconds) override;
    void openFile(const std::string& path) override;
    void raise() override;
    void quit() override;
    void setVolume(double volume) override;

  private:
    ShellCore& core;
    std::function<void()> raiseWindow;
    mutable CoverArtFile cover; // the current track's, while it is current; removed at the end
    MprisService mpris;
};
