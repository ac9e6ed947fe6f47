/*
 * Tests the player's MPRIS service from the outside, as a desktop's media controls would use it.
 * The Mpris fixture starts a private bus, opens a client connection of its own and puts the
 * service in front of a FakeTarget, which holds the player's state and records the verbs it
 * receives. A test changes the target, tells the service through changed() or seeked(), and then
 * compares replies, properties, signals or recorded calls. Nothing arrives unless the main context
 * runs, so waiting goes through awaitUntil. A last test runs the service with no bus to be found.
 */
#include "ui/mpris/MprisService.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// Records the verbs it is given; its state is set by each test.
class FakeTarget : public MprisTarget {
  public:
    // The default state is a stopped player 10 seconds into a track of 180 seconds, with a next
    // track and no previous one. Times are in microseconds, and the expected numbers in the seek
    // tests follow from these values.
    MprisPlayback status = MprisPlayback::Stopped;
    bool track = true;
    std::string titleText = "A Song";
    std::string file = "/music/a song.mp3";
    MprisTrackTags tags;
    std::int64_t length = 180'000'000;
    std::int64_t position = 10'000'000;
    double level = 0.5;
    bool nextExists = true;
    bool previousExists = false;
    std::vector<std::string> calls;

    MprisPlayback playbackStatus() const override { return status; }
    bool hasTrack() const override { return track; }
    std::string title() const override { return titleText; }
    std::string path() const override { return file; }
    MprisTrackTags trackTags() const override { return tags; }
    std::int64_t lengthMicroseconds() const override { return length; }
    std::int64_t positionMicroseconds() const override { return position; }
    double volume() const override { return level; }
    bool canGoNext() const override { return nextExists; }
    bool canGoPrevious() const override { return previousExists; }

    // The verbs are recorded and change nothing else: after play() the status is still what the
    // test set, and seekTo() does not move the position. Tests that need another state set it
    // themselves.
    void play() override { calls.push_back("play"); }
    void pause() override { calls.push_back("pause"); }
    void stop() override { calls.push_back("stop"); }
    void next() override { calls.push_back("next"); }
    void previous() override { calls.push_back("previous"); }
    void seekTo(std::int64_t us) override { calls.push_back("seekTo " + std::to_string(us)); }
    void openFile(const std::string& path) override { calls.push_back("open " + path); }
    void raise() override { calls.push_back("raise"); }
    void quit() override { calls.push_back("quit"); }
    void setVolume(double volume) override {
        calls.push_back("volume " + std::to_string(volume));
        // Unlike the other verbs this one takes effect, so that a client reading Volume back sees
        // the value the service passed on.
        level = volume;
    }
};

// Runs the main context until `done` or the deadline; true when `done`.
bool awaitUntil(const std::function<bool()>& done, guint deadlineMs = 10000) {
    bool expired = false;
    // The timer also wakes the loop: the iteration below blocks until some source is ready, and
    // without the timer it could wait forever.
    const guint timer = g_timeout_add(
        deadlineMs,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &expired);
    while (!done() && !expired) {
        g_main_context_iteration(nullptr, TRUE);
    }
    // Once the timer has fired it has removed itself, and removing its id again would make GLib
    // complain. Otherwise it must go now, since it points at a local variable.
    if (!expired) {
        g_source_remove(timer);
    }
    // Asked once more, so a condition that came true in the same iteration as the deadline still
    // counts as success.
    return done();
}

struct Reply {
    GVariant* value = nullptr; // the reply's tuple
    std::string error;         // the D-Bus error name when it failed
    bool done = false;
};

struct Signal {
    std::string name;
    // Holds a reference of its own, which TearDown releases.
    GVariant* parameters;
};

class Mpris : public testing::Test {
  protected:
    // One daemon serves the whole suite, while client, service and target are made anew for each
    // test.
    static inline GTestDBus* bus = nullptr;

    static void SetUpTestSuite() {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        // Leaves bus null and returns; the check in SetUp then fails each test with a message that
        // names the missing program.
        if (daemon == nullptr) {
            return; // reported by SetUp
        }
        g_free(daemon);
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus); // sets DBUS_SESSION_BUS_ADDRESS for the service
    }
    static void TearDownTestSuite() {
        if (bus != nullptr) {
            // Stopping the test bus waits for GIO's shared session connection to be released, so a
            // connection still held at this point would delay it.
            g_test_dbus_down(bus);
            g_object_unref(bus);
            bus = nullptr;
        }
    }

    void SetUp() override {
        ASSERT_NE(bus, nullptr) << "dbus-daemon is missing (package dbus): no private bus";
        GError* error = nullptr;
        // A separate connection makes the client a stranger to the service, as another process
        // would be. The message bus flag makes GIO register with the daemon, without which the
        // connection gets no unique name and cannot watch names.
        client = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(client, nullptr) << error->message;
        // The watch stands before the service exists, so the name is seen both appearing and
        // vanishing. The callbacks write into this fixture and must be unwatched before it ends.
        watch = g_bus_watch_name_on_connection(
            client, MprisService::kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) {
                *static_cast<bool*>(owned) = true;
            },
            [](GDBusConnection*, const gchar*, gpointer owned) {
                *static_cast<bool*>(owned) = false;
            },
            &nameOwned, nullptr);
        // Subscribed before the service is created, so its first signal is not missed. Sender,
        // interface and member are left open and the object path alone selects, which lets
        // PropertiesChanged and Seeked land in one list in the order they arrive.
        subscription = g_dbus_connection_signal_subscribe(
            client, nullptr, nullptr, nullptr, MprisService::kObjectPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
               GVariant* parameters, gpointer signals) {
                // GIO owns the parameters during the callback, so a reference is taken to keep
                // them.
                static_cast<std::vector<Signal>*>(signals)->push_back(
                    {name, g_variant_ref(parameters)});
            },
            &signals, nullptr);
        service = std::make_unique<MprisService>(target);
        // Calls made before the name is on the bus would find no one to answer, so the test body
        // must not start earlier.
        ASSERT_TRUE(awaitUntil([&] { return nameOwned; }))
            << MprisService::kBusName << " never appeared on the bus";
    }

    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp failed, so the service and the client may not
        // exist yet.
        if (service) {
            // The service goes first, while the client's watch is still there to see the name
            // vanish.
            service.reset();
            // The next test's service must not be mistaken for this one.
            EXPECT_TRUE(awaitUntil([&] { return !nameOwned; }));
        }
        for (Signal& s : signals) {
            g_variant_unref(s.parameters);
        }
        if (client != nullptr) {
            g_dbus_connection_signal_unsubscribe(client, subscription);
            g_bus_unwatch_name(watch);
            g_dbus_connection_close_sync(client, nullptr, nullptr);
            g_object_unref(client);
        }
    }

    // Calls a method on the service as a remote client and waits for the answer.
    Reply call(const char* interface, const char* method, GVariant* parameters = nullptr) {
        Reply reply;
        // The call is asynchronous because the reply comes through the main context, which
        // awaitUntil has to keep running. Its own limit of 5000 ms lies below awaitUntil's 10000
        // ms, so a call without an answer ends with a timeout error and its callback runs before
        // the local reply goes out of scope.
        g_dbus_connection_call(
            client, MprisService::kBusName, MprisService::kObjectPath, interface, method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                Reply& r = *static_cast<Reply*>(data);
                GError* error = nullptr;
                r.value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error != nullptr) {
                    // Gives the D-Bus name for an error sent by the other side and null for one
                    // raised locally; in that case the message stands in for the name.
                    gchar* name = g_dbus_error_get_remote_error(error);
                    r.error = name != nullptr ? name : error->message;
                    g_free(name);
                    g_error_free(error);
                }
                r.done = true;
            },
            &reply);
        EXPECT_TRUE(awaitUntil([&] { return reply.done; })) << method << " got no answer";
        return reply;
    }

    // A property as a client reads it (owned by the caller), or nullptr.
    GVariant* get(const char* interface, const char* property) {
        Reply r = call("org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", interface, property));
        EXPECT_EQ(r.error, "") << property;
        if (r.value == nullptr) {
            return nullptr;
        }
        GVariant* value = nullptr;
        // Takes the property out of its variant wrapper with a reference of its own, so the reply
        // can be released right after.
        g_variant_get(r.value, "(v)", &value);
        g_variant_unref(r.value);
        return value;
    }

    // Writes a property as a client; the D-Bus error name, empty on success.
    std::string set(const char* interface, const char* property, GVariant* value) {
        // Building the tuple consumes the caller's newly made value, so there is nothing left for
        // the caller to free.
        Reply r = call("org.freedesktop.DBus.Properties", "Set",
                       g_variant_new("(ssv)", interface, property, value));
        if (r.value != nullptr) {
            g_variant_unref(r.value);
        }
        return r.error;
    }

    // The Metadata map as a client reads it, as GVariant text (with types) by key.
    std::map<std::string, std::string> metadata() {
        std::map<std::string, std::string> entries;
        GVariant* dict = get(kPlayer, "Metadata");
        if (dict == nullptr) {
            return entries;
        }
        GVariantIter iter;
        g_variant_iter_init(&iter, dict);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // g_variant_iter_loop releases the previous value at each step and the key is borrowed, so
        // both are valid within one pass only. Leaving the loop early would leak the current
        // value.
        while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
            // TRUE adds type names where the text alone would be ambiguous: an int64 reads 'int64
            // 180000000' and an object path 'objectpath ...', while strings and 32-bit integers
            // stay bare.
            gchar* printed = g_variant_print(value, TRUE);
            entries[key] = printed;
            g_free(printed);
        }
        g_variant_unref(dict);
        return entries;
    }

    // Everything GetAll gives for `interface`, as GVariant text by property name.
    std::map<std::string, std::string> getAll(const char* interface) {
        std::map<std::string, std::string> properties;
        Reply r =
            call("org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", interface));
        EXPECT_EQ(r.error, "");
        if (r.value == nullptr) {
            return properties;
        }
        GVariantIter* iter = nullptr;
        // This format allocates the iterator, which has to be freed along with the reply.
        g_variant_get(r.value, "(a{sv})", &iter);
        const gchar* name = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_loop(iter, "{&sv}", &name, &value)) {
            // Printed without type names, unlike metadata(): a 64-bit position reads '10000000'
            // here.
            gchar* text = g_variant_print(value, FALSE);
            properties[name] = text;
            g_free(text);
        }
        g_variant_iter_free(iter);
        g_variant_unref(r.value);
        return properties;
    }

    // Declared before the service, so that it outlives it: members are destroyed in reverse order,
    // and the service calls into the target.
    FakeTarget target;
    std::unique_ptr<MprisService> service;
    GDBusConnection* client = nullptr;
    guint watch = 0;
    guint subscription = 0;
    bool nameOwned = false;
    std::vector<Signal> signals;
};

// Takes over the reference it is given and releases it. That suits the values get() returns; a
// caller with a borrowed value must add a reference first. A null value reads '(none)' and so
// fails a comparison instead of crashing.
std::string text(GVariant* value) {
    if (value == nullptr) {
        return "(none)";
    }
    gchar* printed = g_variant_print(value, FALSE);
    std::string result = printed;
    g_free(printed);
    g_variant_unref(value);
    return result;
}

struct VerbCase {
    const char* what;
    std::function<void(FakeTarget&)> state;
    const char* interface;
    const char* method;
    const char* parameters; // GVariant text; @TRACK@ stands for the current mpris:trackid
    // The exact list expected, in order; an empty one means that the call must reach the player
    // with nothing.
    std::vector<std::string> calls;
};

TEST_F(Mpris, RemoteCallsReachTheTargetWhenTheyApply) {
    // Makes a setup step that changes only the playback status and leaves the other defaults in
    // place.
    auto status = [](MprisPlayback s) { return [s](FakeTarget& t) { t.status = s; }; };
    auto none = [](FakeTarget&) {};
    // Seek adds its offset to the position of 10000000 in a track of 180000000. An offset of
    // 170000000 lands exactly on the end and still seeks; one more goes to the next track. Results
    // below zero become 0. The largest offset would overflow a plain 64-bit sum and must still
    // count as past the end. SetPosition is stricter: a position outside 0 to 180000000, or
    // another track's id, is ignored without any correction.
    const VerbCase cases[] = {
        {"Play when stopped", none, kPlayer, "Play", nullptr, {"play"}},
        {"Play resumes a pause", status(MprisPlayback::Paused), kPlayer, "Play", nullptr, {"play"}},
        {"Play while playing", status(MprisPlayback::Playing), kPlayer, "Play", nullptr, {}},
        {"Play without a track",
         [](FakeTarget& t) { t.track = false; },
         kPlayer,
         "Play",
         nullptr,
         {}},
        {"Pause while playing",
         status(MprisPlayback::Playing),
         kPlayer,
         "Pause",
         nullptr,
         {"pause"}},
        {"Pause while paused", status(MprisPlayback::Paused), kPlayer, "Pause", nullptr, {}},
        {"Pause when stopped", none, kPlayer, "Pause", nullptr, {}},
        {"PlayPause while playing",
         status(MprisPlayback::Playing),
         kPlayer,
         "PlayPause",
         nullptr,
         {"pause"}},
        {"PlayPause while paused",
         status(MprisPlayback::Paused),
         kPlayer,
         "PlayPause",
         nullptr,
         {"play"}},
        {"PlayPause when stopped", none, kPlayer, "PlayPause", nullptr, {"play"}},
        {"Stop while paused", status(MprisPlayback::Paused), kPlayer, "Stop", nullptr, {"stop"}},
        {"Stop when stopped", none, kPlayer, "Stop", nullptr, {}},
        {"Next", none, kPlayer, "Next", nullptr, {"next"}},
        {"Next on the last track",
         [](FakeTarget& t) { t.nextExists = false; },
         kPlayer,
         "Next",
         nullptr,
         {}},
        {"Previous on the first track", none, kPlayer, "Previous", nullptr, {}},
        {"Previous",
         [](FakeTarget& t) { t.previousExists = true; },
         kPlayer,
         "Previous",
         nullptr,
         {"previous"}},
        {"Seek forward", none, kPlayer, "Seek", "(int64 2000000,)", {"seekTo 12000000"}},
        {"Seek back before the start", none, kPlayer, "Seek", "(int64 -20000000,)", {"seekTo 0"}},
        {"Seek to the very end", none, kPlayer, "Seek", "(int64 170000000,)", {"seekTo 180000000"}},
        {"Seek past the end goes on", none, kPlayer, "Seek", "(int64 170000001,)", {"next"}},
        {"Seek past the end of the last track stops",
         [](FakeTarget& t) {
             t.nextExists = false;
             // Set to Playing because a stop is expected; as the row 'Stop when stopped' shows, a
             // stopped player is not told to stop.
             t.status = MprisPlayback::Playing;
         },
         kPlayer,
         "Seek",
         "(int64 200000000,)",
         {"stop"}},
        {"Seek by the largest offset",
         none,
         kPlayer,
         "Seek",
         "(int64 9223372036854775807,)",
         {"next"}},
        {"Seek by the smallest offset",
         none,
         kPlayer,
         "Seek",
         "(int64 -9223372036854775808,)",
         {"seekTo 0"}},
        {"Seek in a track of unknown length",
         [](FakeTarget& t) { t.length = 0; },
         kPlayer,
         "Seek",
         "(int64 1000000,)",
         {}},
        {"SetPosition",
         none,
         kPlayer,
         "SetPosition",
         "(objectpath '@TRACK@', int64 5000000)",
         {"seekTo 5000000"}},
        {"SetPosition at the end",
         none,
         kPlayer,
         "SetPosition",
         "(objectpath '@TRACK@', int64 180000000)",
         {"seekTo 180000000"}},
        {"SetPosition past the end",
         none,
         kPlayer,
         "SetPosition",
         "(objectpath '@TRACK@', int64 180000001)",
         {}},
        {"SetPosition before the start",
         none,
         kPlayer,
         "SetPosition",
         "(objectpath '@TRACK@', int64 -1)",
         {}},
        {"SetPosition for another track",
         none,
         kPlayer,
         "SetPosition",
         "(objectpath '/org/tunpak/Player/Track/999', int64 5000000)",
         {}},
        {"SetPosition with no track",
         [](FakeTarget& t) { t.track = false; },
         kPlayer,
         "SetPosition",
         "(objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack', int64 0)",
         {}},
        {"OpenUri",
         none,
         kPlayer,
         "OpenUri",
         "('file:///tmp/a%20b%C3%A9.mp3',)",
         {"open /tmp/a b\xc3\xa9.mp3"}},
        {"Raise", none, kRoot, "Raise", nullptr, {"raise"}},
        {"Quit", none, kRoot, "Quit", nullptr, {"quit"}},
    };
    for (const VerbCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigns into the same object, since the service was built on it; this resets the state
        // and empties the recorded calls.
        target = FakeTarget();
        c.state(target);
        // The service learns of the new state before the call is made, and before trackId() is
        // read below.
        service->changed();
        GVariant* parameters = nullptr;
        if (c.parameters != nullptr) {
            std::string written = c.parameters;
            if (const auto at = written.find("@TRACK@"); at != std::string::npos) {
                // The placeholder is 7 characters long. The id is fetched for each row because
                // track changes between rows give new ones.
                written.replace(at, 7, service->trackId());
            }
            // No type is given, so it comes from the text. That is why the table writes 'int64'
            // and 'objectpath' and ends one-element tuples with a comma.
            parameters = g_variant_parse(nullptr, written.c_str(), nullptr, nullptr, nullptr);
            ASSERT_NE(parameters, nullptr) << written;
        }
        Reply r = call(c.interface, c.method, parameters);
        // Calls that do not apply are still answered without an error; only the recorded verbs
        // show that they were ignored.
        EXPECT_EQ(r.error, "");
        if (r.value != nullptr) {
            g_variant_unref(r.value);
        }
        EXPECT_EQ(target.calls, c.calls);
    }
}

// A link to another host, a bare file name and an empty text are answered with an error, unlike
// the verbs above that are silently ignored when they do not apply. The player hears of none of
// them.
TEST_F(Mpris, OpenUriRefusesWhatIsNoLocalFile) {
    for (const char* uri : {"http://example.com/a.mp3", "a.mp3", ""}) {
        Reply r = call(kPlayer, "OpenUri", g_variant_new("(s)", uri));
        EXPECT_EQ(r.error, "org.freedesktop.DBus.Error.NotSupported") << uri;
    }
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(Mpris, PropertiesReadAsThePlayerHasThem) {
    target.status = MprisPlayback::Playing;
    service->changed();
    const std::map<std::string, std::string> player = getAll(kPlayer);
    const std::map<std::string, std::string> expected = {
        {"PlaybackStatus", "'Playing'"},
        {"Rate", "1.0"},
        {"MinimumRate", "1.0"},
        {"MaximumRate", "1.0"},
        {"Volume", "0.5"},
        {"Position", "10000000"},
        {"CanGoNext", "true"},
        {"CanGoPrevious", "false"},
        {"CanPlay", "true"},
        {"CanPause", "true"},
        {"CanSeek", "true"},
        {"CanControl", "true"},
    };
    for (const auto& [name, value] : expected) {
        // Checked first and fatally, since at() throws for a missing name and would hide which one
        // it was.
        ASSERT_TRUE(player.contains(name)) << name;
        EXPECT_EQ(player.at(name), value) << name;
    }
    EXPECT_TRUE(player.contains("Metadata"));

    // The position is the player's at the moment it is asked for, unpublished.
    target.position = 42'000'000;
    EXPECT_EQ(text(get(kPlayer, "Position")), "42000000");
    EXPECT_EQ(getAll(kPlayer)["Position"], "42000000");

    const std::map<std::string, std::string> root = getAll(kRoot);
    const std::map<std::string, std::string> expectedRoot = {
        {"Identity", "'Tunpak Player'"},
        {"DesktopEntry", "'tunpak-player'"},
        {"CanQuit", "true"},
        {"CanRaise", "true"},
        {"HasTrackList", "false"},
        {"SupportedUriSchemes", "['file']"},
        {"SupportedMimeTypes", "['audio/mpeg']"},
    };
    // The whole map is compared, so an additional property fails the test too; the player's
    // properties above are checked by name.
    EXPECT_EQ(root, expectedRoot);

    // Without a track nothing can be played or sought.
    target.track = false;
    service->changed();
    const std::map<std::string, std::string> empty = getAll(kPlayer);
    EXPECT_EQ(empty.at("CanPlay"), "false");
    EXPECT_EQ(empty.at("CanPause"), "false");
    EXPECT_EQ(empty.at("CanSeek"), "false");
    // The target still holds 42000000 here, so the zero comes from the service and not from the
    // player.
    EXPECT_EQ(empty.at("Position"), "0");
}

// The track id is what ties a client's SetPosition to the track it saw, so the test follows when
// the id must stay and when it must change: it stays for a new title, and changes for another file
// or after a gap without a track.
TEST_F(Mpris, MetadataFollowsTheTrack) {
    std::map<std::string, std::string> first = metadata();
    EXPECT_EQ(first["xesam:title"], "'A Song'");
    // The path is percent-encoded for the URL: the space in 'a song.mp3' becomes %20.
    EXPECT_EQ(first["xesam:url"], "'file:///music/a%20song.mp3'");
    EXPECT_EQ(first["mpris:length"], "int64 180000000");
    EXPECT_EQ(first["mpris:trackid"], "objectpath '" + service->trackId() + "'");
    EXPECT_NE(service->trackId(), MprisService::kNoTrackId);

    // A new title for the same file is the same track.
    target.titleText = "Artist - A Song";
    service->changed();
    std::map<std::string, std::string> retitled = metadata();
    EXPECT_EQ(retitled["xesam:title"], "'Artist - A Song'");
    EXPECT_EQ(retitled["mpris:trackid"], first["mpris:trackid"]);

    // Another file is another track, even with the same title.
    target.file = "/music/other.mp3";
    service->changed();
    std::map<std::string, std::string> other = metadata();
    EXPECT_NE(other["mpris:trackid"], first["mpris:trackid"]);
    EXPECT_EQ(other["xesam:url"], "'file:///music/other.mp3'");

    // Bytes that are no UTF-8 still give a readable title; an unknown length is left out.
    target.titleText = "caf\xe9";
    target.length = 0;
    service->changed();
    std::map<std::string, std::string> odd = metadata();
    // rfind with position 0 tests for a prefix. What replaces the bad byte is left open; the
    // readable start must survive.
    EXPECT_EQ(odd["xesam:title"].rfind("'caf", 0), 0u) << odd["xesam:title"];
    EXPECT_FALSE(odd.contains("mpris:length"));

    target.track = false;
    service->changed();
    const std::map<std::string, std::string> noTrack = {
        {"mpris:trackid", std::string("objectpath '") + MprisService::kNoTrackId + "'"}};
    // The complete map: title, URL and length must be gone, not just empty.
    EXPECT_EQ(metadata(), noTrack);

    // The same file coming back after no track is a new track.
    target.track = true;
    service->changed();
    // Compared with the id this same file had before the gap, so a client still holding that one
    // no longer addresses the current track.
    EXPECT_NE(metadata()["mpris:trackid"], other["mpris:trackid"]);
}

// What the tags say: texts, lists of strings, 32-bit numbers and the cover's file as a URL, each
// only when known; the tags' title before the file name.
TEST_F(Mpris, MetadataCarriesTheTags) {
    target.tags.title = "Vier \u2013 4";
    target.tags.artists = {"Alpha", "Beta"};
    target.tags.album = "Album";
    target.tags.albumArtists = {"Band"};
    target.tags.trackNumber = 4;
    target.tags.discNumber = 2;
    target.tags.contentCreated = "2024-05-17";
    target.tags.genres = {"Pop", "Remix"};
    target.tags.artPath = "/run/user/1000/tunpak-player/cover-7-1.png";
    service->changed();
    std::map<std::string, std::string> tagged = metadata();
    const std::map<std::string, std::string> expected = {
        {"xesam:title", "'Vier \u2013 4'"},
        {"xesam:artist", "['Alpha', 'Beta']"},
        {"xesam:album", "'Album'"},
        {"xesam:albumArtist", "['Band']"},
        {"xesam:trackNumber", "4"},
        {"xesam:discNumber", "2"},
        {"xesam:contentCreated", "'2024-05-17'"},
        {"xesam:genre", "['Pop', 'Remix']"},
        {"mpris:artUrl", "'file:///run/user/1000/tunpak-player/cover-7-1.png'"},
        {"xesam:url", "'file:///music/a%20song.mp3'"},
        {"mpris:length", "int64 180000000"},
    };
    // Goes through the expected keys alone, so others such as mpris:trackid may be present. A
    // missing key reads as an empty text and fails with its name. The bare '4' and '2' also check
    // the type, since a 64-bit number would be printed with its type name.
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(tagged[key], value) << key;
    }

    // Tags without a title or cover: the file name stands, and nothing is made up.
    target.tags = MprisTrackTags();
    target.tags.artists = {"Alpha"};
    service->changed();
    std::map<std::string, std::string> partly = metadata();
    EXPECT_EQ(partly["xesam:title"], "'A Song'");
    EXPECT_EQ(partly["xesam:artist"], "['Alpha']");
    for (const char* key :
         {"xesam:album", "xesam:albumArtist", "xesam:trackNumber", "xesam:discNumber",
          "xesam:contentCreated", "xesam:genre", "mpris:artUrl"}) {
        // Unknown tags must be absent; an empty text or a track number of 0 would look like real
        // data to a client.
        EXPECT_FALSE(partly.contains(key)) << key;
    }
}

TEST_F(Mpris, ChangesAreAnnouncedOnceAndInOrder) {
    // Waits for the signal at this index, counted over all signals since SetUp, and returns its
    // changed properties as text. The list keeps growing, so indexes are fixed: a surplus signal
    // would shift the later ones and fail their checks.
    auto changedProperties = [&](std::size_t index) {
        std::map<std::string, std::string> changed;
        if (!awaitUntil([&] { return signals.size() > index; })) {
            ADD_FAILURE() << "no signal " << index;
            return changed;
        }
        const Signal& s = signals[index];
        EXPECT_EQ(s.name, "PropertiesChanged");
        // Leaves before unpacking, because another signal's parameters do not fit the format
        // below.
        if (s.name != "PropertiesChanged") {
            return changed;
        }
        const gchar* interface = nullptr;
        GVariantIter* iter = nullptr;
        // The interface name is borrowed from the signal, the iterator is allocated, and the null
        // skips the list of invalidated properties.
        g_variant_get(s.parameters, "(&sa{sv}as)", &interface, &iter, nullptr);
        EXPECT_STREQ(interface, kPlayer);
        const gchar* name = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_loop(iter, "{&sv}", &name, &value)) {
            gchar* printed = g_variant_print(value, FALSE);
            changed[name] = printed;
            g_free(printed);
        }
        g_variant_iter_free(iter);
        return changed;
    };

    target.status = MprisPlayback::Playing;
    // The position moves from 10 to 20 seconds as well, but the exact comparison below allows
    // PlaybackStatus alone: position changes are not announced as a property.
    target.position = 20'000'000;
    service->changed();
    const std::map<std::string, std::string> playing = {{"PlaybackStatus", "'Playing'"}};
    EXPECT_EQ(changedProperties(0), playing);

    // Nothing differs: nothing is sent, so the next signal is the volume's.
    service->changed();
    target.level = 0.75;
    service->changed();
    const std::map<std::string, std::string> louder = {{"Volume", "0.75"}};
    EXPECT_EQ(changedProperties(1), louder);

    // Another track from its start: its metadata first, then the jump.
    target.file = "/music/b.mp3";
    target.position = 0;
    // Called without changed() before it, so seeked() itself has to notice the new file and
    // announce it ahead of the jump.
    service->seeked(0);
    EXPECT_TRUE(changedProperties(2).contains("Metadata"));
    ASSERT_TRUE(awaitUntil([&] { return signals.size() > 3; }));
    EXPECT_EQ(signals[3].name, "Seeked");
    EXPECT_STREQ(g_variant_get_type_string(signals[3].parameters), "(x)");
    // text() releases what it is given, so it gets an extra reference; the list keeps its own for
    // TearDown.
    EXPECT_EQ(text(g_variant_ref(signals[3].parameters)), "(0,)");

    service->seeked(123'456);
    ASSERT_TRUE(awaitUntil([&] { return signals.size() > 4; }));
    // Directly follows the last Seeked signal: with no property changed in between, no
    // PropertiesChanged may appear at this index.
    EXPECT_EQ(signals[4].name, "Seeked");
    EXPECT_EQ(text(g_variant_ref(signals[4].parameters)), "(123456,)");
}

// Volumes outside 0 to 1 are pulled to the nearer end and not refused: 1.7 reaches the player as
// 1.0 and -0.5 as 0.0, each time without an error. std::to_string prints six decimals, hence
// 'volume 0.250000'.
TEST_F(Mpris, ClientsSetTheVolumeWithinRange) {
    const struct {
        double written;
        const char* call;
        const char* read;
    } cases[] = {
        {0.25, "volume 0.250000", "0.25"},
        {1.7, "volume 1.000000", "1.0"},
        {-0.5, "volume 0.000000", "0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // The rows share one target, so the previous row's call is dropped to leave exactly one to
        // compare.
        target.calls.clear();
        EXPECT_EQ(set(kPlayer, "Volume", g_variant_new_double(c.written)), "");
        EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(text(get(kPlayer, "Volume")), c.read);
    }
}

// A rate of 2.0 is accepted without an error but changes nothing, while 0.0 is taken as a request
// to pause. Rate reads 1.0 after both. The player is set to Playing first, as a pause does not
// apply otherwise.
TEST_F(Mpris, TheRateStaysOneAndZeroPauses) {
    target.status = MprisPlayback::Playing;
    service->changed();
    EXPECT_EQ(set(kPlayer, "Rate", g_variant_new_double(2.0)), "");
    EXPECT_EQ(text(get(kPlayer, "Rate")), "1.0");
    EXPECT_TRUE(target.calls.empty());

    EXPECT_EQ(set(kPlayer, "Rate", g_variant_new_double(0.0)), "");
    EXPECT_EQ(text(get(kPlayer, "Rate")), "1.0");
    EXPECT_EQ(target.calls, std::vector<std::string>{"pause"});
}

TEST_F(Mpris, TheServiceOwnsItsName) {
    // SetUp saw the name from the client's side; the service may hear of it a little later on its
    // own connection, so its state is awaited and not checked at once.
    ASSERT_TRUE(awaitUntil([&] { return service->busState() == MprisService::BusState::Owned; }));
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
  public:
    void set(const char* name, const char* value) {
        // The old value is copied before the change, because the pointer getenv returns may become
        // invalid. 'had' keeps an unset variable apart from an empty one.
        const char* old = std::getenv(name);
        saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Undone in reverse, so a name set twice ends with its first value: for 1 changed to 2 and
        // then 3, the saved values 1 and 2 are put back as 2, then 1.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

  private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
};

TEST(MprisWithoutBus, ThePlayerRunsOnAndNoBusIsStarted) {
    namespace fs = std::filesystem;
    // The random number keeps runs at the same time out of each other's folders.
    const fs::path scratch = fs::path(testing::TempDir()) /
                             ("tunpak-mpris-nobus-" + std::to_string(std::random_device{}()));
    fs::create_directories(scratch / "bin");
    fs::create_directories(scratch / "runtime");
    // GIO would run dbus-launch to start a bus under X11; this one leaves a mark if it is run.
    const fs::path launcher = scratch / "bin" / "dbus-launch";
    std::ofstream(launcher) << "#!/bin/sh\ntouch '" << (scratch / "launched").string()
                            << "'\nexit 1\n";
    // Without the execute permission the script could not be run, and the missing mark at the end
    // would prove nothing.
    fs::permissions(launcher, fs::perms::owner_all);

    ScopedEnvironment environment;
    // Closes the usual ways to a bus: no address is given, and the runtime folder is an empty one
    // where no bus socket can be found.
    environment.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    environment.set("XDG_RUNTIME_DIR", (scratch / "runtime").c_str());
    environment.set("DISPLAY", ":99");
    const char* path = std::getenv("PATH");
    // The scratch folder comes first, so its dbus-launch is found before an installed one. The old
    // PATH is kept behind it, and the new text is complete before set() changes the variable that
    // 'path' points into.
    environment.set("PATH", ((scratch / "bin").string() + ":" + (path ? path : "")).c_str());

    FakeTarget target;
    {
        // The inner scope destroys the service before the checks below, so its shutdown without a
        // bus is covered as well.
        MprisService service(target);
        target.status = MprisPlayback::Playing;
        service.changed();
        service.seeked(1000);
        // Handles whatever is already pending and returns without waiting, as no bus event can be
        // awaited here.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(service.busState(), MprisService::BusState::Off);
    }
    EXPECT_TRUE(target.calls.empty());
    // The script would have created this file, so its absence shows that no attempt was made to
    // start a bus.
    EXPECT_FALSE(fs::exists(scratch / "launched"));
    fs::remove_all(scratch);
}

} // namespace
