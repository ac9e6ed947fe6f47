#!/usr/bin/env python3
"""Times one start of a player: from just before exec to the first bytes in PCM_FILE, and, for a
program with a window, to the moment its X window of class WINDOW_CLASS is viewable. Prints the
two times in milliseconds ("-" for no window). The player is killed afterwards.

usage: start-timer.py PCM_FILE WINDOW_CLASS|- COMMAND...

The file is polled with stat() every 0.2 ms, so that the timer itself adds well under a
millisecond (a shell loop with `sleep` and `date` added some 15 ms to every start); the window
is looked for only once the sound has begun, so that looking does not slow the start.
"""
import os
import re
import subprocess
import sys
import time


def pcm_started(path):
    try:
        return os.stat(path).st_size > 0
    except FileNotFoundError:
        return False


def window_viewable(window_class):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True)
    for match in re.finditer(r"^\s+(0x[0-9a-f]+) .*\"" + re.escape(window_class) + r"\"\)",
                             tree.stdout, re.MULTILINE):
        info = subprocess.run(["xwininfo", "-id", match.group(1)], capture_output=True, text=True)
        if "IsViewable" in info.stdout:
            return True
    return False


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    pcm_file, window_class, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    if os.path.exists(pcm_file):
        os.unlink(pcm_file)
    start = time.monotonic()
    player = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not pcm_started(pcm_file):
            if player.poll() is not None or time.monotonic() - start > 10:
                sys.exit("the player ended or stalled before playing")
            time.sleep(0.0002)
        sound_ms = (time.monotonic() - start) * 1000
        window = "-"
        if window_class != "-":
            while not window_viewable(window_class):
                if player.poll() is not None or time.monotonic() - start > 10:
                    sys.exit("the player ended or stalled before showing its window")
                time.sleep(0.002)
            window = "%.1f" % ((time.monotonic() - start) * 1000)
        print("%.1f %s" % (sound_ms, window))
    finally:
        player.kill()
        player.wait()


main()
