#pragma once

#include "ui/mpris/MprisTarget.h"

#include <cstdint>
#include <string>

// Generated from org.mpris.MediaPlayer2.xml by gdbus-codegen; only pointers are kept here.
typedef struct _TunpakMprisMediaPlayer2 TunpakMprisMediaPlayer2;
typedef struct _TunpakMprisMediaPlayer2Player TunpakMprisMediaPlayer2Player;

// The player on the session bus as an MPRIS 2 media player, so that desktop panels, media keys
// and sound applets can show and drive it. Owns org.mpris.MediaPlayer2.tunpak and exports the
// root and Player interfaces at /org/mpris/MediaPlayer2 from the main context it was made on.
// Without a session bus it does nothing and the player runs as before; it never starts a bus.
class MprisService {
  public:
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.tunpak";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    // mpris:trackid when there is no current track.
    static constexpr const char* kNoTrackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    explicit MprisService(MprisTarget& target);
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // Call after the state, the track, its title or the volume changed: the target is read again
    // and PropertiesChanged carries what differs from the last publication. The position is read
    // whenever a client asks for it and needs no call.
    void changed();
    // Call after the position jumped (a seek from any side, a track restarted).
    void seeked(std::int64_t positionMicroseconds);

    // Where the service stands on the bus. Off: no session bus, none is tried.
    enum class BusState { Off, Connecting, Owned, Lost };
    BusState busState() const { return state; }

    // The current track's mpris:trackid: a new one whenever another file becomes current.
    const std::string& trackId() const { return currentTrackId; }

  private:
    // Remote calls, after the MPRIS rules decided they apply.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seekBy(std::int64_t offset);
    void setPosition(const char* trackId, std::int64_t position);
    void volumeSet();
    void rateSet();
    bool canSeek() const;

    struct Handlers; // the GLib callbacks
    friend struct Handlers;

    MprisTarget& target;
    TunpakMprisMediaPlayer2* root = nullptr;
    TunpakMprisMediaPlayer2Player* player = nullptr;
    unsigned ownerId = 0;
    BusState state = BusState::Off;
    bool publishing = false; // property writes of our own are no client's request
    double publishedVolume = -1;
    std::uint64_t trackSerial = 0;
    std::string lastPath;
    std::string currentTrackId = kNoTrackId;
};
