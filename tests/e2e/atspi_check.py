#!/usr/bin/python3
"""An assistive-technology client on AT-SPI (pyatspi) driving the running player.

usage: atspi_check.py PID TABLE RECORDING DECODED_PCM WINDOW_ID
  TABLE: the layout as `tunpak-control-centre --table` prints it. RECORDING grows with every byte
  the player writes to ALSA; DECODED_PCM is the track decoded (16-bit stereo, 44.1 kHz).
  Checks, in order, and stops at the first failure (exit 1): the tree (a role, name, states and
  extents for every control and panel), Stop and Play through the click action (the recording
  stands still, then grows with the track from its start), the seek and volume sliders through
  the value interface (the recording holds the track from where it was set to, then that audio
  scaled by the volume), the focused and checked states and their events, the title's text, and
  Tab walking the focus (xdotool).
usage: atspi_check.py --absent PID
  Exit 0 when no application of that process is on the accessibility bus.
"""
import array
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SECOND = 176400  # bytes of 44.1 kHz 16-bit stereo
ROLES = {"button": pyatspi.ROLE_PUSH_BUTTON, "indicator": pyatspi.ROLE_SLIDER}
PANEL_ROLES = {"title": pyatspi.ROLE_LABEL, "time": pyatspi.ROLE_LABEL,
               "spectrum": pyatspi.ROLE_IMAGE}
TAB_ORDER = ["About Tunpak", "Minimize Tunpak", "Exit Tunpak", "Progress Indicator", "Previous",
             "Play", "Pause", "Stop", "Next", "Open Tunpak File(s)", "Loop", "Volume"]

events = []


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def passed(message):
    print(f"ok: {message}", flush=True)


def pump(seconds=0.0):
    """Dispatches AT-SPI events for `seconds` (at least once)."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(seconds, predicate, what):
    end = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() >= end:
            fail(what)
        pump(0.05)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def find_canvas(node):
    if node.getRole() == pyatspi.ROLE_DRAWING_AREA:
        return node
    for i in range(node.childCount):
        found = find_canvas(node.getChildAtIndex(i))
        if found is not None:
            return found
    return None


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def states(node):
    return set(node.getState().getStates())


def size(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return 0


def settled(path):
    """Waits until the recording has not grown for 0.5 s; returns its size."""
    last, since = size(path), time.monotonic()
    end = since + 10
    while time.monotonic() < end:
        pump(0.05)
        now = size(path)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 0.5:
            return now
    fail("the recording kept growing")


def scaled(pcm, gain):
    samples = array.array("h", pcm)
    # As the device scales: sample * gain / 0xFFFF, rounded toward zero.
    return array.array("h", (int(s * gain / 0xFFFF) for s in samples)).tobytes()


def contains_after(rec_path, start, probe):
    with open(rec_path, "rb") as f:
        return f.read().find(probe, start) >= 0


def check_tree(canvas, table):
    origin = extents(canvas)
    if origin[2:] != (256, 128):
        fail(f"the drawing area is {origin[2]}x{origin[3]}, not 256x128")
    children = {}
    for i in range(canvas.childCount):
        child = canvas.getChildAtIndex(i)
        children[child.name] = child
    for kind, x, y, width, height, text in table:
        if kind == "panel":
            role = PANEL_ROLES[text]
            matches = [c for c in children.values() if c.getRole() == role and
                       extents(c)[:2] == (origin[0] + x, origin[1] + y)]
            if not matches:
                fail(f"no {pyatspi.Role(role)} at the {text} panel ({x}, {y})")
            child = matches[0]
        else:
            child = children.get(text)
            if child is None:
                fail(f"no accessible named \"{text}\" (have: {sorted(children)})")
            role = pyatspi.ROLE_TOGGLE_BUTTON if text == "Loop" else ROLES[kind]
            if child.getRole() != role:
                fail(f"\"{text}\" is a {child.getRoleName()}, not {pyatspi.Role(role)}")
            if pyatspi.STATE_FOCUSABLE not in states(child):
                fail(f"\"{text}\" is not focusable")
        want = (origin[0] + x, origin[1] + y, width, height)
        if kind != "indicator" and extents(child) != want:
            fail(f"\"{text}\" at {extents(child)}, the layout table says {want}")
        if kind == "indicator" and extents(child)[1:] != want[1:]:
            fail(f"\"{text}\" at {extents(child)}, not on its track {want}")
        if kind == "button" and child.queryAction().getName(0) != "click":
            fail(f"\"{text}\" has no click action")
    spectrum = [c for c in children.values() if c.getRole() == pyatspi.ROLE_IMAGE][0]
    if "spectrum" not in spectrum.queryImage().imageDescription.lower():
        fail(f"the spectrum is described as \"{spectrum.queryImage().imageDescription}\"")
    passed(f"{canvas.childCount} children: every control and panel with its role, name and place")
    return children


def click(children, name):
    if not children[name].queryAction().doAction(0):
        fail(f"the click action of \"{name}\" was refused")


def main(argv):
    if argv[1] == "--absent":
        pump(0.2)
        if find_app(int(argv[2])) is not None:
            fail("the player with NO_AT_BRIDGE=1 is on the accessibility bus")
        passed("with the bridge off the player is not on the accessibility bus")
        return 0

    pid, table_path, rec, pcm_path, wid = int(argv[1]), argv[2], argv[3], argv[4], argv[5]
    with open(table_path) as f:
        table = [(p[0], int(p[1]), int(p[2]), int(p[3]), int(p[4]), p[5])
                 for p in (line.rstrip("\n").split(" ", 5) for line in f)]
    with open(pcm_path, "rb") as f:
        pcm = f.read()

    pyatspi.Registry.registerEventListener(
        lambda e: events.append((e.type, e.source.name, e.detail1)),
        "object:state-changed:focused", "object:state-changed:checked",
        "object:property-change:accessible-value")

    app = None
    wait_until(10, lambda: find_app(pid) is not None, "the player is not on the accessibility bus")
    app = find_app(pid)
    canvas = None

    def canvas_found():
        nonlocal canvas
        canvas = find_canvas(app)
        return canvas is not None and canvas.childCount > 0
    wait_until(10, canvas_found, "no drawing area with children in the player's tree")
    children = check_tree(canvas, table)

    # Stop, then Play: silence, then the track from its start.
    click(children, "Stop")
    stopped_at = settled(rec)
    wait_until(5, lambda: size(rec) == stopped_at, "the recording grew after Stop")
    click(children, "Play")
    wait_until(10, lambda: size(rec) > stopped_at + SECOND,
               "nothing recorded after the Play button's click action")
    if not contains_after(rec, stopped_at, pcm[0:4096]):
        fail("after Play the recording does not hold the track's start")
    passed("Stop and Play through the click action: the track plays from its start")

    seek = children["Progress Indicator"].queryValue()
    if not (seek.minimumValue == 0 and 10 < seek.maximumValue < 600):
        fail(f"seek range {seek.minimumValue}..{seek.maximumValue}")
    target = seek.maximumValue / 2
    sought_at = size(rec)
    seek.currentValue = target
    probe_at = (int((target + 0.5) * SECOND) // 4) * 4
    wait_until(10, lambda: contains_after(rec, sought_at, pcm[probe_at:probe_at + 4096]),
               f"after setting the seek value to {target:.1f} s the recording does not hold "
               "the track from there")
    wait_until(3, lambda: seek.currentValue >= target, f"seek value {seek.currentValue}")
    passed(f"seek value set to {target:.1f} s of {seek.maximumValue:.1f}: the track plays from there")

    volume = children["Volume"].queryValue()
    if (volume.minimumValue, volume.maximumValue) != (0, 100):
        fail(f"volume range {volume.minimumValue}..{volume.maximumValue}")
    set_at = size(rec)
    volume.currentValue = 50
    gain = 32768  # half of 0..65535, rounded
    position = int(seek.currentValue * SECOND) // 4 * 4
    half = scaled(pcm[position + SECOND:position + 3 * SECOND], gain)
    probe = half[SECOND // 2:SECOND // 2 + 4096]
    wait_until(10, lambda: contains_after(rec, set_at, probe),
               "after setting the volume to 50 the recording does not hold the track at half gain")
    if abs(volume.currentValue - 50) > 0.01:
        fail(f"volume reads {volume.currentValue} after setting 50")
    wait_until(3, lambda: ("object:property-change:accessible-value", "Volume", 0) in
               [(t, n, 0) for t, n, _ in events], "no value-changed event for the volume")
    passed("volume set to 50 through the value interface: the PCM is scaled by 32768/65535")

    title = [c for c in children.values()
             if c.getRole() == pyatspi.ROLE_LABEL and extents(c)[1] == extents(canvas)[1] + 3][0]
    text = title.queryText().getText(0, -1)
    if "demo" not in text or text != text.strip():
        fail(f"the title's text is \"{text}\"")
    passed(f"the title reads \"{text}\"")

    loop = children["Loop"]
    click(children, "Loop")
    wait_until(3, lambda: pyatspi.STATE_CHECKED in states(loop), "Loop not checked after its click")
    wait_until(3, lambda: ("object:state-changed:checked", "Loop", 1) in events,
               "no checked event for Loop")
    passed("Loop: a toggle button, checked after its click, with its event")

    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    for name in TAB_ORDER:
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        wait_until(3, lambda: pyatspi.STATE_FOCUSED in states(children[name]),
                   f"Tab did not focus \"{name}\"")
        others = [n for n, c in children.items() if n != name and
                  pyatspi.STATE_FOCUSED in states(c)]
        if others:
            fail(f"\"{name}\" and {others} are focused at once")
        wait_until(3, lambda: ("object:state-changed:focused", name, 1) in events,
                   f"no focus event for \"{name}\"")
    passed("Tab walks the focus over every control in reading order, each with its event")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
