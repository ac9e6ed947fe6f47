#!/usr/bin/python3
"""Hands tracks to a running player and follows it through them on its MPRIS interface.

At every track change (a new xesam:url in Metadata) it samples the player's VmRSS and its open
descriptors, split into the sound device's (the instant file device's file and what ALSA opened
beside it while the PCM is open), the play list's track files, and the rest. It clicks OK on
every refusal box the player shows, as a user would, and counts them. It ends once the player
has stopped after the last track it was given, with one more sample then (device closed).

usage: endurance-watch.py PID PLAYER SAMPLES_TSV DEVICE_FILE LIST_DIR STALL_SECONDS GONE TRACK...
GONE: one of the tracks, deleted once the player has listed them all (it is refused when its
turn comes), or "-".
Prints one line: "announced N refusals N". Exit status 0 when the player got to the end; 1 when
it stopped advancing for STALL_SECONDS or died.
"""
import os
import subprocess
import sys
import time

from gi.repository import Gio, GLib

pid = int(sys.argv[1])
player = sys.argv[2]
samples_path = sys.argv[3]
device_file = sys.argv[4]
list_dir = sys.argv[5]
stall_seconds = float(sys.argv[6])
gone = sys.argv[7]
tracks = sys.argv[8:]
last_url = "file://" + [t for t in tracks if t != gone][-1]

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
state = {"announced": 0, "url": None, "status": None, "last_change": time.monotonic(),
         "seen_last": False, "played_last": False, "result": None, "boxes": {}, "main": None}
samples = open(samples_path, "a")


def fd_classes():
    """(device, tracks, other, other's targets): the device counts its file and every /dev/null
    and eventfd (the null plugin's and the writer's wake-up, opened and closed with the PCM,
    not always at the same moment as the file); other is the rest."""
    device = tracks_open = other = 0
    others = []
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return None
    for name in names:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue
        if target in (device_file, "/dev/null", "anon_inode:[eventfd]"):
            device += 1
        elif target.startswith(list_dir + "/"):
            tracks_open += 1
        else:
            other += 1
            others.append(target)
    return device, tracks_open, other, " ".join(sorted(others))


def rss_kib():
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def sample(kind):
    fds = fd_classes()
    if fds is None:
        return
    samples.write(f"{time.monotonic():.4f}\t{kind}\t{state['announced']}\t{rss_kib()}\t"
                  f"{fds[0]}\t{fds[1]}\t{fds[2]}\t{state['url'] or ''}\t{fds[3]}\n")


def on_properties(_conn, _sender, _path, _iface, _signal, params):
    _, changed, _ = params.unpack()
    if "PlaybackStatus" in changed:
        state["status"] = changed["PlaybackStatus"]
    url = changed.get("Metadata", {}).get("xesam:url")
    if url is not None and url != state["url"]:
        state["url"] = url
        state["announced"] += 1
        state["last_change"] = time.monotonic()
        state["seen_last"] = state["seen_last"] or url == last_url
        sample("track")
    # Between two tracks the player is Stopped for a moment: the end is a stop after the last
    # track has been playing.
    if state["seen_last"] and state["status"] == "Playing":
        state["played_last"] = True
    if state["played_last"] and state["status"] == "Stopped" and state["result"] is None:
        sample("end")
        state["result"] = 0
        loop.quit()


def windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Tunpak"],
                           capture_output=True, text=True).stdout.split()
    return found


def dismiss_boxes():
    # The main window is 256x128; anything else of the player's class is a box. Enter clicks
    # its only button (OK), as a user would; again if the box is still there a second later.
    now = time.monotonic()
    for wid in windows():
        if wid == state["main"] or now - state["boxes"].get(wid, -1.0) < 1.0:
            continue
        geometry = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True,
                                  text=True).stdout
        if "Geometry: 256x128" in geometry:
            state["main"] = wid
            continue
        state["boxes"][wid] = now
        state["last_change"] = now
        subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--clearmodifiers",
                        "Return"], capture_output=True)


def poll():
    if state["result"] is not None:
        return False
    try:
        os.kill(pid, 0)
    except OSError:
        print("the player died", file=sys.stderr)
        state["result"] = 1
        loop.quit()
        return False
    dismiss_boxes()
    if time.monotonic() - state["last_change"] > stall_seconds:
        print(f"no progress for {stall_seconds:.0f} s after {state['announced']} tracks "
              f"(status {state['status']})", file=sys.stderr)
        state["result"] = 1
        loop.quit()
        return False
    return True


bus.signal_subscribe("org.mpris.MediaPlayer2.tunpak", "org.freedesktop.DBus.Properties",
                     "PropertiesChanged", "/org/mpris/MediaPlayer2", None,
                     Gio.DBusSignalFlags.NONE, on_properties)
# The hand-over: a second start passes the paths to this player and ends.
handover = subprocess.Popen([player, "--"] + tracks, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def handed_over():
    # The second start ends once the player has listed every path.
    if handover.poll() is None:
        return True
    if gone != "-":
        os.unlink(gone)
    return False


GLib.timeout_add(100, poll)
GLib.timeout_add(5, handed_over)
loop.run()
handover.wait()
samples.close()
print(f"announced {state['announced']} refusals {len(state['boxes'])}")
sys.exit(state["result"] or 0)
