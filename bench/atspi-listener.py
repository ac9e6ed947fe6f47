#!/usr/bin/python3
"""An assistive-technology client for the accessibility benchmark: reads the player's tree once
(as a screen reader does when the window appears) and then listens to every object event until
it is terminated, when it prints how many it received.

usage: atspi-listener.py PID
"""
import signal
import sys

import pyatspi
from gi.repository import GLib

received = 0


def on_event(_event):
    global received
    received += 1


def walk(node):
    node.getState()
    if node.childCount == 0:
        return
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i))


def main(argv):
    pid = int(argv[1])
    pyatspi.Registry.registerEventListener(on_event, "object", "focus", "window")
    loop = GLib.MainLoop()

    def read_tree():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                walk(app)
                return GLib.SOURCE_REMOVE
        return GLib.SOURCE_CONTINUE

    GLib.timeout_add(200, read_tree)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    print(f"events received: {received}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
