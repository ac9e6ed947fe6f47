#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the MPRIS service needs from the player. The window implements it; the service reads the
// state whenever it publishes (MprisService::changed()) or a client asks for the position, and
// calls the verbs from the main loop in answer to remote calls. The service has already applied
// the MPRIS rules (a verb that cannot apply is not called), so each verb does what it says.
enum class MprisPlayback { Stopped, Playing, Paused };

// What the current track's tags say, for Metadata (UTF-8). Empty texts and lists and 0 numbers
// are left out; without a title, title() stands.
struct MprisTrackTags {
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    std::vector<std::string> albumArtists;
    int trackNumber = 0;
    int discNumber = 0;
    std::string contentCreated; // the date as the tag gives it ("1997", "2024-05-17")
    std::vector<std::string> genres;
    std::string artPath; // a local file holding the cover (published as a file:// URL)
};

class MprisTarget {
  public:
    virtual ~MprisTarget() = default;

    virtual MprisPlayback playbackStatus() const = 0;
    // There is a current track: Play, Pause and seeking apply to it.
    virtual bool hasTrack() const = 0;
    // The current track's title, shown as it is (UTF-8; invalid bytes are replaced).
    virtual std::string title() const = 0;
    // The current track's file (local path bytes, as stored in the play list).
    virtual std::string path() const = 0;
    // The current track's tags; none by default.
    virtual MprisTrackTags trackTags() const { return {}; }
    // 0 when unknown: the track then cannot be sought.
    virtual std::int64_t lengthMicroseconds() const = 0;
    virtual std::int64_t positionMicroseconds() const = 0;
    virtual double volume() const = 0; // 0..1
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;

    // Starts the current track, or resumes it where it was paused.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Moves within the current track; 0 <= position <= length. The owner then reports the new
    // position with MprisService::seeked(), as it does for any jump.
    virtual void seekTo(std::int64_t positionMicroseconds) = 0;
    // A local file a client asked to play (path bytes, from a file:// URI).
    virtual void openFile(const std::string& path) = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
    virtual void setVolume(double volume) = 0; // 0..1
};
