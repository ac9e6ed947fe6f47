#!/usr/bin/env python3
"""The layering check finds what it is there to find: each case writes one file into an
otherwise empty tree and expects scripts/check-layers.py to report it (or, for the allowed cases,
to stay quiet)."""

import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "check-layers.py")

# (what, file, its text, whether the check must fail)
CASES = [
    ("the core shows a box", "source/Scan.cpp", 'void f() { messages->showMessage("x", "y"); }', True),
    ("the core asks the user", "playback/Ask.cpp", "void f() { ui.askSaveFile(); }", True),
    ("a comment may name a box", "source/Note.cpp", "// no showMessage() here", False),
    ("the core includes GTK", "playback/Bad.cpp", "#include <gtk/gtk.h>", True),
    ("the shell core includes GTK", "ui/core/Bad.cpp", "#include <gtk/gtk.h>", True),
    ("the shell core includes cairo", "ui/core/Bad.h", "#include <cairo.h>", True),
    ("the shell core includes X11", "ui/core/Bad.h", "#include <X11/Xlib.h>", True),
    ("the shell core includes the GTK window", "ui/core/Bad.h", '#include "ui/MainWindow.h"', True),
    ("the shell core includes the skin's drawing", "ui/core/Bad.h",
     '#include "ui/skin/SkinSurfaces.h"', True),
    ("the shell core reads the layout table", "ui/core/Good.h", '#include "ui/skin/SkinLayout.h"',
     False),
    ("the GTK shell includes GTK", "ui/Window.cpp", "#include <gtk/gtk.h>", False),
    ("source includes from playback", "source/Up.cpp", '#include "playback/Player.h"', True),
    ("source includes the decoder's state", "source/Feed.h", '#include "decoder/DecoderState.h"',
     True),
    ("playback includes a layer's internals", "playback/Deep.cpp",
     '#include "decoder/layer3/Layer3State.h"', True),
    ("source includes the decoder's face", "source/Feed.h", '#include "decoder/Decoder.h"', False),
    ("the decoder includes its own state", "decoder/Layer.cpp", '#include "decoder/DecoderState.h"',
     False),
]


def run(tree):
    return subprocess.run([sys.executable, CHECKER, tree], capture_output=True, text=True)


def main():
    failures = 0
    for what, path, text, must_fail in CASES:
        with tempfile.TemporaryDirectory() as tree:
            for folder in ("decoder/layer3", "source", "playback", "platform", "ui/core", "ui/skin"):
                os.makedirs(os.path.join(tree, folder), exist_ok=True)
            for header in ("ui/MainWindow.h", "ui/skin/SkinLayout.h", "ui/skin/SkinSurfaces.h",
                           "playback/Player.h", "decoder/Decoder.h", "decoder/DecoderState.h",
                           "decoder/layer3/Layer3State.h"):
                open(os.path.join(tree, header), "w").close()
            with open(os.path.join(tree, path), "w") as out:
                out.write(text + "\n")
            result = run(tree)
            failed = result.returncode != 0
            if failed != must_fail or (must_fail and path not in result.stdout):
                failures += 1
                print(f"FAIL {what}: exit {result.returncode}\n{result.stdout}{result.stderr}")
            else:
                print(f"ok   {what}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
