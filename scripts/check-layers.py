#!/usr/bin/env python3
"""Checks that includes only run downward and that the core stays standard C++.

    scripts/check-layers.py [ROOT]

Reads every #include line of the C++ files under decoder/, source/, playback/, platform/ and ui/
(ROOT defaults to the repository this script sits in) and prints each one that breaks a rule:

- a folder includes nothing from the folders above it or beside it:
  decoder/ < source/ < playback/ < platform/ < ui/, tools/;
- the core (decoder/, source/, playback/) includes no toolkit, ALSA or OS header, and neither
  shows anything to the user nor calls back into a user interface: no message box, no show...()
  or ask...() call (failures travel up as values);
- the other folders include of decoder/ only its public face (Decoder.h, FrameHeader.h and the
  CPU path choice): the decoder's state and its layers are its own;
- ui/ reaches ALSA and the OS through platform/ only;
- the shell core (ui/core/) includes no toolkit header (GTK, GDK, GLib, cairo, Pango, X11) and
  nothing of ui/ but itself and the skin's layout table, so that every toolkit's shell can use it.

Exits 1 when it printed anything, 0 on a clean tree.
"""

import os
import re
import sys

CORE = ("decoder", "source", "playback")

# Project folders each folder must not include from.
UPWARD = {
    "decoder": ("source", "playback", "platform", "ui", "tools"),
    "source": ("playback", "platform", "ui", "tools"),
    "playback": ("platform", "ui", "tools"),
    "platform": ("ui", "tools"),
    "ui": ("tools",),
}
PROJECT_FOLDERS = ("decoder", "source", "playback", "platform", "ui", "tools")

TOOLKIT = re.compile(r"^(Q[A-Za-z]|X11/|(gtk|glib|gio|gdk|gdk-pixbuf|cairo|pango)[-/.\d])")
ALSA = re.compile(r"^alsa/")
OS = re.compile(r"^(sys/|linux/|(unistd|fcntl|pthread|poll|dlfcn)\.h$)")

# Which system headers each folder must not include, and why.
SYSTEM_RULES = {
    **{
        folder: ((TOOLKIT, "a toolkit header"), (ALSA, "an ALSA header"), (OS, "an OS header"))
        for folder in CORE
    },
    "ui": ((ALSA, "an ALSA header"), (OS, "an OS header")),
}
WHY_SYSTEM = {
    folder: "the core is standard C++ only" for folder in CORE
} | {"ui": "ui/ reaches the system through platform/"}

# What the folders above decoder/ may include of it.
DECODER_FACE = ("decoder/Decoder.h", "decoder/FrameHeader.h", "decoder/synthesis/CpuPath.h")

SHELL_CORE = "ui/core"
# What the shell core may include from ui/ besides itself: the skin's header-only layout.
SHELL_CORE_UI = ("ui/skin/SkinLayout.h", "ui/skin/IndicatorScale.h")

# What showing UI looks like in code: a message box, or a call that shows or asks something.
UI_CALL = re.compile(r"\b(MessageBox\w*|show[A-Z]\w*|ask[A-Z]\w*)\s*\(")

CPP = (".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def project_path(root, including, written, quoted):
    """The included file as a path from ROOT when it is one of ours, else None."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(including), written))
        if os.path.isfile(os.path.join(root, beside)) and not beside.startswith(".."):
            return beside
    normal = os.path.normpath(written)
    if normal.split(os.sep)[0] in PROJECT_FOLDERS:
        return normal
    return None


def offences(root, folder):
    for base, dirs, files in os.walk(os.path.join(root, folder)):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(CPP):
                continue
            path = os.path.relpath(os.path.join(base, name), root)
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        code = line.split("//", 1)[0]
                        if folder in CORE and UI_CALL.search(code):
                            yield (f"{path}:{number}: {line.strip()}  [UI in the core: failures"
                                   " travel up as values]")
                        continue
                    quoted, written = match.group(1) == '"', match.group(2).strip()
                    where = f"{path}:{number}: {line.strip()}"
                    ours = project_path(root, path, written, quoted)
                    in_shell_core = path.startswith(SHELL_CORE + os.sep)
                    if ours is not None:
                        top = ours.split(os.sep)[0]
                        if top in UPWARD.get(folder, ()):
                            yield f"{where}  [{folder}/ must not include from {top}/]"
                        elif top == "decoder" and folder != "decoder" and ours not in DECODER_FACE:
                            yield (f"{where}  [the decoder's internals: other folders include"
                                   " decoder/Decoder.h]")
                        elif (in_shell_core and top == "ui"
                              and not ours.startswith(SHELL_CORE + os.sep)
                              and ours not in SHELL_CORE_UI):
                            yield f"{where}  [the shell core uses no toolkit's file]"
                        continue
                    if in_shell_core and TOOLKIT.match(written):
                        yield f"{where}  [a toolkit header: the shell core is toolkit-free]"
                        continue
                    for pattern, what in SYSTEM_RULES.get(folder, ()):
                        if pattern.match(written):
                            yield f"{where}  [{what}: {WHY_SYSTEM[folder]}]"
                            break


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(__file__))
    root = os.path.abspath(root)
    found = [line for folder in UPWARD for line in offences(root, folder)]
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
