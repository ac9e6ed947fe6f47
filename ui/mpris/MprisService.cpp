/*
 * Puts a player on the session bus as an MPRIS service: state read from an MprisTarget goes out as
 * properties, and requests from desktop clients come back as calls on that target. changed()
 * copies the state into the generated Player skeleton, except Position, which a derived skeleton
 * reads from the target when asked. The callbacks in Handlers get the service as their data
 * pointer and pass requests on, the playback ones through methods that check the target's state
 * first. The publishing flag and publishedVolume tell the service's own property writes from a
 * client's. The target must be usable from construction on, as the constructor already publishes.
 */
#include "ui/mpris/MprisService.h"

#include "mpris-bus.h"

#include <gio/gio.h>

#include <algorithm>

namespace {

// The Player interface's skeleton, with Position read from the target whenever a client asks
// (for Get and GetAll alike) instead of from a stored value that would always be stale.
struct LivePlayer {
    // Must stay the first member: GObject handles the object through a pointer to its parent
    // struct, and the reinterpret_casts in this code rely on both having the same address.
    TunpakMprisMediaPlayer2PlayerSkeleton parent;
    // Not owned. It is null from g_object_new, which zero-fills the instance, until the service's
    // constructor sets it, and null again once the destructor has run.
    const MprisTarget* target;
};
struct LivePlayerClass {
    TunpakMprisMediaPlayer2PlayerSkeletonClass parent;
};

// GObject asks the class that owns a property, so Position is owned here again.
constexpr guint kLivePosition = 1;

void liveGetProperty(GObject* object, guint id, GValue* value, GParamSpec*) {
    const MprisTarget* target = reinterpret_cast<LivePlayer*>(object)->target;
    if (id == kLivePosition) {
        // Without a target or a track the position is given as 0, so a read that arrives during
        // teardown still gets a value.
        g_value_set_int64(
            value, target != nullptr && target->hasTrack() ? target->positionMicroseconds() : 0);
    }
}

// Nobody writes the position: clients cannot (it is read-only on the bus) and we do not.
void liveSetProperty(GObject*, guint, const GValue*, GParamSpec*) {}

// Registers the type on the first call and returns the same id afterwards, since GObject refuses
// to register one name twice. Only position is overridden; GObject sends a property to the class
// that owns it, so the others are still served by the generated parent class.
GType livePlayerType() {
    static const GType type = g_type_register_static_simple(
        TUNPAK_MPRIS_TYPE_MEDIA_PLAYER2_PLAYER_SKELETON, "TunpakMprisLivePlayer",
        sizeof(LivePlayerClass),
        [](gpointer klass, gpointer) {
            GObjectClass* objectClass = G_OBJECT_CLASS(klass);
            objectClass->get_property = liveGetProperty;
            objectClass->set_property = liveSetProperty;
            g_object_class_override_property(objectClass, kLivePosition, "position");
        },
        sizeof(LivePlayer), nullptr, GTypeFlags(0));
    return type;
}

// The spellings are fixed by MPRIS. Stopped leaves the switch for the final return, which
// therefore also answers for a value outside the enum.
const char* statusName(MprisPlayback status) {
    switch (status) {
    case MprisPlayback::Playing:
        return "Playing";
    case MprisPlayback::Paused:
        return "Paused";
    case MprisPlayback::Stopped:
        break;
    }
    return "Stopped";
}

// GVariant strings must be valid UTF-8.
GVariant* textVariant(const std::string& text) {
    // Returns a new string with invalid bytes replaced by U+FFFD. The variant takes that string
    // over, so it is not freed here; the variant itself is floating and goes to the builder it is
    // added to.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    return g_variant_new_take_string(valid);
}

// An array of strings ("as"), each valid UTF-8.
GVariant* listVariant(const std::vector<std::string>& values) {
    GVariantBuilder list;
    // The array type is stated here, so the builder could be ended with no values and would give
    // an empty list.
    g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& value : values) {
        g_variant_builder_add_value(&list, textVariant(value));
    }
    return g_variant_builder_end(&list);
}

// file:// URI of a local path (bytes as stored), made absolute; empty when it cannot be one.
std::string fileUri(const std::string& path) {
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    g_free(uri);
    g_free(absolute);
    return result;
}

// The tags' fields the Metadata map knows, each only when the tags give it.
void addTags(GVariantBuilder& metadata, const MprisTrackTags& tags) {
    // An empty text leaves its key out of the map, so a client sees no entry instead of a blank
    // one. The list helper below does the same for an empty list.
    const auto text = [&metadata](const char* key, const std::string& value) {
        if (!value.empty()) {
            g_variant_builder_add(&metadata, "{sv}", key, textVariant(value));
        }
    };
    const auto list = [&metadata](const char* key, const std::vector<std::string>& values) {
        if (!values.empty()) {
            g_variant_builder_add(&metadata, "{sv}", key, listVariant(values));
        }
    };
    // Zero and negative numbers count as not given: disc 2 is added, disc 0 is not.
    const auto number = [&metadata](const char* key, int value) {
        if (value > 0) {
            g_variant_builder_add(&metadata, "{sv}", key, g_variant_new_int32(value));
        }
    };
    list("xesam:artist", tags.artists);
    list("xesam:albumArtist", tags.albumArtists);
    text("xesam:album", tags.album);
    number("xesam:trackNumber", tags.trackNumber);
    number("xesam:discNumber", tags.discNumber);
    text("xesam:contentCreated", tags.contentCreated);
    list("xesam:genre", tags.genres);
    if (!tags.artPath.empty()) {
        // When the path cannot be made a URI, fileUri() returns an empty string and the text
        // helper drops the key.
        text("mpris:artUrl", fileUri(tags.artPath));
    }
}

// Only a real session bus is used: GIO would otherwise run dbus-launch under X11 to start one.
bool sessionBusAvailable() {
    // An address in the environment is enough; no connection is tried here. Only when it is unset
    // or empty is the usual socket looked for.
    const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const gchar* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    // With XDG_RUNTIME_DIR set to /run/user/1000 this tests for /run/user/1000/bus.
    gchar* socket = g_build_filename(runtime, "bus", nullptr);
    const bool found = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return found;
}

} // namespace

// Static functions, because GLib calls back plain function pointers; `data` is the MprisService
// that connected them. The method handlers return TRUE to tell GDBus that the invocation has been
// answered, with an error as well as with a result. FALSE would make GDBus answer that the method
// is not implemented.
struct MprisService::Handlers {
    static MprisService& self(gpointer data) { return *static_cast<MprisService*>(data); }

    // Each remote call first reads the target again, so that it is judged on the current state
    // and track even when the owner has not published yet. The call is answered before the verb
    // runs: Quit may end the service with it.
    template <void (*Complete)(TunpakMprisMediaPlayer2Player*, GDBusMethodInvocation*),
              void (MprisService::*Verb)()>
    static gboolean playerVerb(TunpakMprisMediaPlayer2Player* object,
                               GDBusMethodInvocation* invocation, gpointer data) {
        self(data).changed();
        Complete(object, invocation);
        (self(data).*Verb)();
        return TRUE;
    }

    static gboolean seek(TunpakMprisMediaPlayer2Player* object, GDBusMethodInvocation* invocation,
                         gint64 offset, gpointer data) {
        self(data).changed();
        tunpak_mpris_media_player2_player_complete_seek(object, invocation);
        self(data).seekBy(offset);
        return TRUE;
    }

    static gboolean setPosition(TunpakMprisMediaPlayer2Player* object,
                                GDBusMethodInvocation* invocation, const gchar* trackId,
                                gint64 position, gpointer data) {
        // If the target has moved on to another track, this gives that track its new id before
        // setPosition() compares ids, so a position meant for the previous track is dropped.
        self(data).changed();
        tunpak_mpris_media_player2_player_complete_set_position(object, invocation);
        self(data).setPosition(trackId, position);
        return TRUE;
    }

    static gboolean openUri(TunpakMprisMediaPlayer2Player* object,
                            GDBusMethodInvocation* invocation, const gchar* uri, gpointer data) {
        gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
        if (path == nullptr) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_NOT_SUPPORTED,
                                                  "Only local files (file://) can be opened");
            return TRUE;
        }
        const std::string local = path;
        g_free(path);
        tunpak_mpris_media_player2_player_complete_open_uri(object, invocation);
        self(data).target.openFile(local);
        return TRUE;
    }

    static gboolean raise(TunpakMprisMediaPlayer2* object, GDBusMethodInvocation* invocation,
                          gpointer data) {
        tunpak_mpris_media_player2_complete_raise(object, invocation);
        self(data).target.raise();
        return TRUE;
    }

    static gboolean quit(TunpakMprisMediaPlayer2* object, GDBusMethodInvocation* invocation,
                         gpointer data) {
        tunpak_mpris_media_player2_complete_quit(object, invocation);
        self(data).target.quit();
        return TRUE;
    }

    static void volumeSet(GObject*, GParamSpec*, gpointer data) { self(data).volumeSet(); }
    static void rateSet(GObject*, GParamSpec*, gpointer data) { self(data).rateSet(); }

    static void nameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        self(data).state = BusState::Owned;
    }
    // No bus after all, or another player holds the name (we get it when that one leaves).
    static void nameLost(GDBusConnection*, const gchar*, gpointer data) {
        self(data).state = BusState::Lost;
    }

    // GIO calls this once the connection is there but before it asks for the name, so the
    // interfaces are exported by the time a client can find the player by that name.
    static void busAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
        MprisService& service = self(data);
        // A failed export leaves that interface off the bus; the player plays on regardless.
        g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(service.root), connection,
                                         kObjectPath, nullptr);
        g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(service.player), connection,
                                         kObjectPath, nullptr);
    }
};

// The order matters: the skeletons are filled first, then the signals connected, and the bus name
// is asked for last. A client that finds the name thus meets properties with values and calls with
// handlers.
MprisService::MprisService(MprisTarget& mprisTarget) : target(mprisTarget) {
    root = tunpak_mpris_media_player2_skeleton_new();
    tunpak_mpris_media_player2_set_identity(root, "Tunpak Player");
    tunpak_mpris_media_player2_set_desktop_entry(root, "tunpak-player");
    tunpak_mpris_media_player2_set_can_quit(root, TRUE);
    tunpak_mpris_media_player2_set_can_raise(root, TRUE);
    tunpak_mpris_media_player2_set_has_track_list(root, FALSE);
    // Both lists end with a null pointer, which is how the setters find their length.
    const gchar* const schemes[] = {"file", nullptr};
    const gchar* const mimeTypes[] = {"audio/mpeg", nullptr};
    tunpak_mpris_media_player2_set_supported_uri_schemes(root, schemes);
    tunpak_mpris_media_player2_set_supported_mime_types(root, mimeTypes);

    player = TUNPAK_MPRIS_MEDIA_PLAYER2_PLAYER(g_object_new(livePlayerType(), nullptr));
    reinterpret_cast<LivePlayer*>(player)->target = &target;
    // Equal limits tell clients that the speed cannot be changed. rateSet() deals with a client
    // that writes another rate anyway.
    tunpak_mpris_media_player2_player_set_rate(player, 1.0);
    tunpak_mpris_media_player2_player_set_minimum_rate(player, 1.0);
    tunpak_mpris_media_player2_player_set_maximum_rate(player, 1.0);
    tunpak_mpris_media_player2_player_set_can_control(player, TRUE);
    // Done before notify::volume is connected, so the first volume set on the skeleton does not
    // come back as a request.
    changed();

    g_signal_connect(root, "handle-raise", G_CALLBACK(Handlers::raise), this);
    g_signal_connect(root, "handle-quit", G_CALLBACK(Handlers::quit), this);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // argument of the G_CALLBACK macro. The same holds for the connections below.
    g_signal_connect(
        player, "handle-play",
        G_CALLBACK((Handlers::playerVerb<tunpak_mpris_media_player2_player_complete_play,
                                         &MprisService::play>)),
        this);
    g_signal_connect(
        player, "handle-pause",
        G_CALLBACK((Handlers::playerVerb<tunpak_mpris_media_player2_player_complete_pause,
                                         &MprisService::pause>)),
        this);
    g_signal_connect(
        player, "handle-play-pause",
        G_CALLBACK((Handlers::playerVerb<tunpak_mpris_media_player2_player_complete_play_pause,
                                         &MprisService::playPause>)),
        this);
    g_signal_connect(
        player, "handle-stop",
        G_CALLBACK((Handlers::playerVerb<tunpak_mpris_media_player2_player_complete_stop,
                                         &MprisService::stop>)),
        this);
    g_signal_connect(
        player, "handle-next",
        G_CALLBACK((Handlers::playerVerb<tunpak_mpris_media_player2_player_complete_next,
                                         &MprisService::next>)),
        this);
    g_signal_connect(
        player, "handle-previous",
        G_CALLBACK((Handlers::playerVerb<tunpak_mpris_media_player2_player_complete_previous,
                                         &MprisService::previous>)),
        this);
    g_signal_connect(player, "handle-seek", G_CALLBACK(Handlers::seek), this);
    g_signal_connect(player, "handle-set-position", G_CALLBACK(Handlers::setPosition), this);
    g_signal_connect(player, "handle-open-uri", G_CALLBACK(Handlers::openUri), this);
    g_signal_connect(player, "notify::volume", G_CALLBACK(Handlers::volumeSet), this);
    g_signal_connect(player, "notify::rate", G_CALLBACK(Handlers::rateSet), this);

    // Without a bus no name is asked for, but changed() goes on filling the skeletons, so its
    // callers need not know the difference.
    if (sessionBusAvailable()) {
        state = BusState::Connecting;
        // Only starts the work: the three callbacks run later from the main loop. The returned id
        // is what the destructor needs to give the name up.
        ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                 Handlers::busAcquired, Handlers::nameAcquired, Handlers::nameLost,
                                 this, nullptr);
    }
}

MprisService::~MprisService() {
    if (ownerId != 0) {
        g_bus_unown_name(ownerId);
    }
    for (GDBusInterfaceSkeleton* skeleton :
         {G_DBUS_INTERFACE_SKELETON(root), G_DBUS_INTERFACE_SKELETON(player)}) {
        // The handlers hold `this` as their data, and the skeletons are reference counted and may
        // outlive the service, so the connections must go before it does.
        g_signal_handlers_disconnect_by_data(skeleton, this);
        g_dbus_interface_skeleton_unexport(skeleton);
    }
    // A pending emission may keep the skeleton alive a little longer; it must not read us.
    reinterpret_cast<LivePlayer*>(player)->target = nullptr;
    g_object_unref(player);
    g_object_unref(root);
}

// Reads the target afresh and rewrites the published state. It may be called when nothing has
// changed: the track id stays the same for an unchanged path. Remote playback calls, seeked() and
// client writes to volume or rate all go through it.
void MprisService::changed() {
    const bool track = target.hasTrack();
    const std::string path = track ? target.path() : std::string();
    if (!track) {
        lastPath.clear();
        currentTrackId = kNoTrackId;
    } else if (path != lastPath || currentTrackId == kNoTrackId) {
        // A new path gets a new id, even one played before: a.mp3, b.mp3, a.mp3 use three ids. The
        // test for kNoTrackId is needed for a track with an empty path, which would otherwise
        // match the cleared lastPath and stay without an id.
        lastPath = path;
        currentTrackId = "/org/tunpak/Player/Track/" + std::to_string(++trackSerial);
    }

    GVariantBuilder metadata;
    g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
    // Added in either case; with no track it is the only entry and holds kNoTrackId.
    g_variant_builder_add(&metadata, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(currentTrackId.c_str()));
    if (track) {
        const MprisTrackTags tags = target.trackTags();
        // The target's own title stands in when the tags have none, so the key is present for
        // every track.
        g_variant_builder_add(&metadata, "{sv}", "xesam:title",
                              textVariant(!tags.title.empty() ? tags.title : target.title()));
        addTags(metadata, tags);
        if (const std::string uri = fileUri(path); !uri.empty()) {
            g_variant_builder_add(&metadata, "{sv}", "xesam:url",
                                  g_variant_new_string(uri.c_str()));
        }
        // A length of 0 or less is left out, and canSeek() refuses seeking on the same condition.
        if (const std::int64_t length = target.lengthMicroseconds(); length > 0) {
            g_variant_builder_add(&metadata, "{sv}", "mpris:length", g_variant_new_int64(length));
        }
    }

    // While this is set, volumeSet() and rateSet() return at once, so notifications raised by the
    // setters below are not taken for client requests.
    publishing = true;
    tunpak_mpris_media_player2_player_set_playback_status(player,
                                                          statusName(target.playbackStatus()));
    tunpak_mpris_media_player2_player_set_metadata(player, g_variant_builder_end(&metadata));
    // volumeSet() compares with this for exact equality, so it must be the very value handed to
    // the skeleton, after clamping.
    publishedVolume = std::clamp(target.volume(), 0.0, 1.0);
    tunpak_mpris_media_player2_player_set_volume(player, publishedVolume);
    tunpak_mpris_media_player2_player_set_can_go_next(player, target.canGoNext());
    tunpak_mpris_media_player2_player_set_can_go_previous(player, target.canGoPrevious());
    tunpak_mpris_media_player2_player_set_can_play(player, track);
    tunpak_mpris_media_player2_player_set_can_pause(player, track);
    tunpak_mpris_media_player2_player_set_can_seek(player, canSeek());
    publishing = false;
    // Now rather than from an idle callback: a Seeked sent next must follow these changes.
    g_dbus_interface_skeleton_flush(G_DBUS_INTERFACE_SKELETON(player));
}

// The state goes out first, so that a client receiving the signal already has the current track
// and length.
void MprisService::seeked(std::int64_t positionMicroseconds) {
    changed();
    tunpak_mpris_media_player2_player_emit_seeked(player, positionMicroseconds);
}

bool MprisService::canSeek() const {
    return target.hasTrack() && target.lengthMicroseconds() > 0;
}

// Starts from Paused as well as Stopped. A call while already playing, or with no track, does not
// reach the target.
void MprisService::play() {
    if (target.hasTrack() && target.playbackStatus() != MprisPlayback::Playing) {
        target.play();
    }
}

void MprisService::pause() {
    if (target.hasTrack() && target.playbackStatus() == MprisPlayback::Playing) {
        target.pause();
    }
}

// Paused and Stopped both lead to play(), which does nothing without a track.
void MprisService::playPause() {
    if (target.playbackStatus() == MprisPlayback::Playing) {
        pause();
    } else {
        play();
    }
}

void MprisService::stop() {
    if (target.playbackStatus() != MprisPlayback::Stopped) {
        target.stop();
    }
}

// The target is asked at the moment of the call, not the property published earlier, so a list
// that has changed since is respected. previous() works the same way.
void MprisService::next() {
    if (target.canGoNext()) {
        target.next();
    }
}

void MprisService::previous() {
    if (target.canGoPrevious()) {
        target.previous();
    }
}

// `offset` is relative and in microseconds; a negative one goes back.
void MprisService::seekBy(std::int64_t offset) {
    if (!canSeek()) {
        return;
    }
    const std::int64_t length = target.lengthMicroseconds();
    // Keeps `from` within the track, so that length - from is never negative and cannot overflow.
    const std::int64_t from = std::clamp<std::int64_t>(target.positionMicroseconds(), 0, length);
    // Past the end acts as Next; on the last track that ends playback. (Compared so that no
    // offset a client sends can overflow.)
    if (offset > length - from) {
        // For example, at 190 s of a 200 s track an offset of +15 s exceeds the 10 s left and
        // moves on, while +10 s exactly still seeks, to the very end.
        if (target.canGoNext()) {
            target.next();
        } else {
            stop();
        }
        return;
    }
    // Going back past the start stops at 0: from 5 s, an offset of -20 s gives -15 s and so 0.
    // `from` is not negative, so adding even the lowest offset cannot overflow.
    target.seekTo(std::max<std::int64_t>(from + offset, 0));
}

void MprisService::setPosition(const char* trackId, std::int64_t position) {
    // A request made for a track that is no longer current, or outside the track, is ignored.
    if (!canSeek() || currentTrackId != trackId || position < 0 ||
        position > target.lengthMicroseconds()) {
        return;
    }
    // Both 0 and the full length are accepted as positions.
    target.seekTo(position);
}

void MprisService::volumeSet() {
    // Notifications may come more than once for one write, and for our own writes.
    const double volume = tunpak_mpris_media_player2_player_get_volume(player);
    // Once a write has been dealt with, changed() has made both values equal, so a repeated
    // notification for it ends here.
    if (publishing || volume == publishedVolume) {
        return;
    }
    // A client's 1.5 becomes 1.0 and -0.2 becomes 0.0. changed() then reads the volume back from
    // the target and replaces what the client wrote in the property.
    target.setVolume(std::clamp(volume, 0.0, 1.0));
    changed();
}

// Undoes a client's write to Rate, as playback has one speed. A rate of 2.0 is just put back to
// 1.0, while 0 also pauses.
void MprisService::rateSet() {
    if (publishing) {
        return;
    }
    const double rate = tunpak_mpris_media_player2_player_get_rate(player);
    if (rate == 1.0) {
        return;
    }
    // Setting the property raises notify::rate again; the flag keeps that from running this method
    // inside itself. The client's value was read beforehand, so the test for 0 still sees it.
    publishing = true;
    tunpak_mpris_media_player2_player_set_rate(player, 1.0); // the only rate there is
    publishing = false;
    // A rate of 0 is a request to pause.
    if (rate == 0.0) {
        pause();
    }
    // Publishes the restored rate at once, along with the new status if the target has paused.
    changed();
}
