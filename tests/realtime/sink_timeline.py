#!/usr/bin/env python3
"""Reads what a sound server's sink really played (its monitor, recorded with parec as raw 16-bit
stereo at 44.1 kHz) against the track's decoded PCM, and checks it.

The recording runs in real time, so a byte offset in it is a moment: the clock file written beside
it (lines "WALL_SECONDS FILE_SIZE", sampled while recording) ties the two together. Every stretch
of sound in the recording is matched exactly, sample for sample, to the place in the track it came
from; what is left is silence (or foreign sound, which fails every check).

usage:
  sink_timeline.py segments  REC CLOCK REF
  sink_timeline.py continuous REC CLOCK REF --launched T [--start-limit S] [--whole]
                             [--ended T [--end-limit S]]
  sink_timeline.py playlist  REC CLOCK REF --rest SECONDS --launched T --ended T [--end-limit S]
  sink_timeline.py command   REC CLOCK REF --at T --target SECONDS [--limit S]
  sink_timeline.py silent-after REC CLOCK --at T [--limit S]

Every check takes --server-cycle FRAMES for a sound server that runs its graph in cycles of that
many frames: a cycle it dropped (see MOST_DROPPED_CYCLES) is reported instead of failed.
Times T are wall-clock seconds (date +%s.%N). Exit status 0 when the check holds, 1 when not (with
one line saying why).
"""
import argparse
import sys

RATE = 44100
FRAME = 4  # bytes: 16-bit stereo
KEY_FRAMES = 8
# A stretch shorter than this is not trusted as a match (a few equal frames can happen by chance).
MIN_SEGMENT_FRAMES = 64
# How well the wall clock finds a moment in the recording: the monitor delivers in chunks, and the
# sink renders ahead of what it plays.
CLOCK_SLACK = 0.3
# The most of a stream's start a sink may leave out.
START_CLIP = 0.02
# A sound server that runs its graph in cycles (PipeWire) and misses one on a busy machine plays
# silence for the whole cycle in place of what every stream gave it: the stream's audio for that
# cycle is lost, and what follows plays at its own time. A player cannot do that: audio it gives
# late is played late (the track resumes where it broke off), and audio it never gives is never
# replaced by exactly that much silence. With --server-cycle, such breaks are reported, not
# failed, up to this many cycles in one check; more means the machine is too busy to judge by.
MOST_DROPPED_CYCLES = 3
# How far a break in resampled audio, judged by sound, may be from whole cycles (the resampler
# may let a sample next to the silence round to zero).
CYCLE_EDGE_FRAMES = 2
# How closely resampled audio, judged by sound, keeps its length (seconds): well under a cycle,
# so that audio played late is told from a dropped cycle.
SPAN_SLACK = 0.005


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    return data[: len(data) // FRAME * FRAME]


def recording_origin(clock_path):
    """The wall time at which the recording's first byte was played: the earliest of the sampled
    (time - bytes / rate); a sample taken just after a chunk arrived is the closest."""
    best = None
    with open(clock_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 2:
                continue
            wall, size = float(parts[0]), int(parts[1])
            if size <= 0:
                continue
            origin = wall - size / (RATE * FRAME)
            best = origin if best is None else min(best, origin)
    if best is None:
        sys.exit("the clock file holds no samples of a growing recording")
    return best


def silent(data, frame):
    i = frame * FRAME
    return data[i : i + FRAME] == b"\0\0\0\0"


def leading_silence(ref):
    """Frames of silence the track begins with (a sink cannot show where they were played)."""
    for f in range(len(ref) // FRAME):
        if not silent(ref, f):
            return f
    return len(ref) // FRAME


def index_reference(ref):
    """First frame of every KEY_FRAMES-frame key in the track (keys of pure silence left out)."""
    index = {}
    zero_key = bytes(KEY_FRAMES * FRAME)
    for f in range(len(ref) // FRAME - KEY_FRAMES + 1):
        key = ref[f * FRAME : (f + KEY_FRAMES) * FRAME]
        if key != zero_key and key not in index:
            index[key] = f
    return index


def match_length(rec, r, ref, p):
    """How many frames from rec frame r equal ref frame p on."""
    length = 0
    step = 4096
    while True:
        a = rec[(r + length) * FRAME : (r + length + step) * FRAME]
        b = ref[(p + length) * FRAME : (p + length + step) * FRAME]
        n = min(len(a), len(b))
        if n == 0:
            return length
        if a[:n] == b[:n]:
            length += n // FRAME
            if n < step * FRAME:
                return length
            continue
        for k in range(0, n, FRAME):
            if a[k : k + FRAME] != b[k : k + FRAME]:
                return length + k // FRAME
        return length + n // FRAME


def segments(rec, ref):
    """[(rec_frame, ref_frame, frames)] for every stretch of the recording found in the track,
    and the recording frames that sound but were found nowhere."""
    index = index_reference(ref)
    frames = len(rec) // FRAME
    found = []
    foreign = []
    r = 0
    while r < frames:
        if silent(rec, r):
            r += 1
            continue
        p = index.get(rec[r * FRAME : (r + KEY_FRAMES) * FRAME])
        if p is not None:
            n = match_length(rec, r, ref, p)
            if n >= MIN_SEGMENT_FRAMES:
                found.append((r, p, n))
                r += n
                continue
        foreign.append(r)
        r += 1
    return found, foreign


def describe(found, origin):
    lines = []
    for r, p, n in found:
        lines.append(
            "  at %.3f s: track %.3f..%.3f s (%.3f s)"
            % (r / RATE, p / RATE, (p + n) / RATE, n / RATE)
        )
    return "\n".join(lines)


def load(args):
    rec = read(args.rec)
    ref = read(args.ref)
    origin = recording_origin(args.clock)
    found, foreign = segments(rec, ref)
    return rec, ref, origin, found, foreign


def fail(message, found=None, origin=None):
    print("FAIL: " + message)
    if found is not None:
        print(describe(found, origin))
    sys.exit(1)


class ServerDrops:
    """The cycles a sound server dropped (see MOST_DROPPED_CYCLES), collected over one check."""

    def __init__(self, cycle):
        self.cycle = cycle
        self.breaks = []  # (where, in words; cycles)

    def whole_cycles(self, silence, slack=0):
        """How many cycles `silence` frames are, or 0 when they are not whole cycles."""
        if not self.cycle or silence <= 0:
            return 0
        cycles = round(silence / self.cycle)
        if cycles < 1 or abs(silence - cycles * self.cycle) > slack:
            return 0
        return cycles

    def exact_break(self, rec, r, p, seg_r, seg_p):
        """The cycles of the break from (r, p) to the stretch at (seg_r, seg_p) when it is silence
        of whole cycles in place of the track, which then goes on at its own time; else 0."""
        silence = seg_r - r
        cycles = self.whole_cycles(silence) if seg_p - p == silence else 0
        if cycles and rec[r * FRAME : seg_r * FRAME] != bytes(silence * FRAME):
            return 0
        return cycles

    def accept(self, where, cycles):
        self.breaks.append((where, cycles))
        dropped = sum(c for _, c in self.breaks)
        if dropped > MOST_DROPPED_CYCLES:
            fail("the sound server dropped %d cycles of its graph (%s): too busy a machine to "
                 "judge the player by" % (dropped, "; ".join(w for w, _ in self.breaks)))

    def report(self):
        if not self.breaks:
            return ""
        return ("; the sound server dropped %s (silence in place of the audio, which then went "
                "on at its own time)" % "; ".join(
                    "%d cycle%s (%.0f ms) at %s" % (c, "" if c == 1 else "s",
                                                   c * self.cycle / RATE * 1000, w)
                    for w, c in self.breaks))


def follow_without_break(found, what, rec, drops):
    """Follows the stretches from the first on, each beginning in the recording and in the
    track where the one before ended; fails at the first break that is not a sound server's
    dropped cycle. Returns (recording frame, track frame) after the last."""
    r, p = found[0][0], found[0][1]
    for seg_r, seg_p, n in found:
        if seg_r != r or seg_p != p:
            cycles = drops.exact_break(rec, r, p, seg_r, seg_p)
            if cycles:
                drops.accept("%.3f s of %s" % (p / RATE, what), cycles)
                r, p = seg_r + n, seg_p + n
                continue
            fail(
                "a break at %.3f s of %s: %.3f s of silence, then track %.3f s"
                % (p / RATE, what, (seg_r - r) / RATE, seg_p / RATE),
                found,
            )
        r, p = seg_r + n, seg_p + n
    return r, p


def check_continuous(args):
    """The track played once, without a gap, from its start (and to its end with --whole),
    beginning within the start limit of the launch."""
    rec, ref, origin, found, foreign = load(args)
    if foreign:
        fail("%d sounding frames that are not from the track, the first at %.3f s"
             % (len(foreign), foreign[0] / RATE), found, origin)
    if not found:
        fail("nothing of the track was played")
    first_r, first_p, _ = found[0]
    lead = leading_silence(ref)
    # A sound server may swallow the first few milliseconds of a new stream (what reached ALSA is
    # checked byte for byte elsewhere); more than that is a late or broken start.
    if not lead <= first_p <= lead + START_CLIP * RATE:
        fail("playing began at %.3f s into the track, not at its start" % (first_p / RATE), found)
    first_r -= first_p
    drops = ServerDrops(args.server_cycle)
    r, p = follow_without_break(found, "the track", rec, drops)
    total = len(ref) // FRAME
    if args.whole and p != total:
        fail("the track stopped at %.3f of %.3f s" % (p / RATE, total / RATE), found)
    start = origin + first_r / RATE - args.launched
    print("continuous: %.3f s of the track without a gap (the first %.1f ms not heard); sound "
          "began %.0f ms after the launch" % (p / RATE, (first_p - lead) / RATE * 1000, start * 1000),
          end="")
    if args.ended is not None:
        print("; the player ended %.0f ms after the sink played the track's end"
              % ((args.ended - (origin + r / RATE)) * 1000), end="")
    print(drops.report())
    if start > args.start_limit:
        fail("sound began %.0f ms after the launch (limit %.0f ms)"
             % (start * 1000, args.start_limit * 1000))
    check_ended(args, origin + r / RATE)


def check_ended(args, sound_end):
    """The player ended (its process, or its stream at the sink) within the limit after the sink
    played the last of the track."""
    if args.ended is not None and args.ended - sound_end > args.end_limit:
        fail("the player ended %.3f s after the sink played the track's end (limit %.1f s)"
             % (args.ended - sound_end, args.end_limit))


def sounding_runs(rec, start, gap_frames):
    """[(first, end)] of the stretches of sound from frame `start` on, a silence shorter than
    `gap_frames` not breaking a stretch."""
    runs = []
    frames = len(rec) // FRAME
    r = start
    while r < frames:
        if silent(rec, r):
            r += 1
            continue
        first = last = r
        while r < frames and r - last < gap_frames:
            if not silent(rec, r):
                last = r
            r += 1
        runs.append((first, last + 1))
    return runs


def check_playlist(args):
    """A play list whose first tracks share the sink's format (REF: their decoded PCM, one after
    the other) and whose rest, --rest seconds of another rate, the sink resamples: the first part
    plays sample for sample without a gap across the hand-over, the rest follows (the device is
    reopened for it) and plays through without a break, and the player ends within the limit after
    the sink played the last of it."""
    rec, ref, origin, found, _ = load(args)
    total = len(ref) // FRAME
    exact = [seg for seg in found if seg[1] + seg[2] <= total]
    if not exact:
        fail("nothing of the first tracks was played")
    if exact[0][1] > leading_silence(ref) + START_CLIP * RATE:
        fail("playing began at %.3f s into the first track" % (exact[0][1] / RATE), exact)
    drops = ServerDrops(args.server_cycle)
    r, p = follow_without_break(exact, "the first tracks", rec, drops)
    if p != total:
        fail("the first tracks stopped at %.3f of %.3f s" % (p / RATE, total / RATE), exact)
    # The rest: resampled, so judged by sound, not by samples. A break is any silence of 10 ms.
    runs = sounding_runs(rec, r, int(0.01 * RATE))
    if not runs:
        fail("nothing was played after the first tracks")
    reopen = (runs[0][0] - r) / RATE
    # From the first sound of the rest to its last: the rest's own length when nothing was late.
    span = (runs[-1][1] - runs[0][0]) / RATE
    sound_end = origin + runs[-1][1] / RATE
    # A dropped cycle replaces sound and delays nothing: the rest still ends on time.
    on_time = abs(span - args.rest) <= SPAN_SLACK
    broke = None  # the first break that is not a dropped cycle: (where in the rest, silence)
    for (_, end), (first, _) in zip(runs, runs[1:]):
        cycles = drops.whole_cycles(first - end, CYCLE_EDGE_FRAMES) if on_time else 0
        if cycles:
            drops.accept("%.3f s of the rest" % ((end - runs[0][0]) / RATE), cycles)
        elif broke is None:
            broke = ((end - runs[0][0]) / RATE, (first - end) / RATE)
    print("first tracks: %.3f s sample for sample without a gap; the rest began %.0f ms later "
          "and sounded %.3f s%s; the player ended %.0f ms after the sink played the end%s"
          % (total / RATE, reopen * 1000, span, " without a break" if len(runs) == 1 else "",
             (args.ended - sound_end) * 1000, drops.report()))
    if broke:
        fail("the tracks of the other rate broke off at %.3f s of them for %.0f ms"
             % (broke[0], broke[1] * 1000))
    if reopen > 1.0:
        fail("%.0f ms of silence before the tracks of the other rate" % (reopen * 1000))
    if abs(span - args.rest) > 0.1:
        fail("the tracks of the other rate sounded %.3f s, not %.3f s" % (span, args.rest))
    check_ended(args, sound_end)


def check_command(args):
    """After a command at wall time --at that moves playing to --target seconds of the track (a
    seek, or Play from the top): the old audio stops and the new begins within the limit, and
    nothing from before the new position is heard after the cut."""
    rec, ref, origin, found, foreign = load(args)
    at = (args.at - origin) * RATE  # recording frame of the command
    end = len(rec) // FRAME
    if args.until is not None:
        # Only up to the next command.
        end = (args.until - origin) * RATE
        found = [s for s in found if s[0] < end]
    # A decoder started afresh at a seek target takes a frame or two to give exactly what the
    # uninterrupted decode gave there.
    slack = CLOCK_SLACK * RATE
    foreign = [r for r in foreign if at - slack <= r < end - slack]
    if len(foreign) > args.tolerance * RATE:
        fail("%d sounding frames that are not from the track" % len(foreign), found, origin)
    # A track that begins with silence is first heard where its sound begins.
    target = max(args.target * RATE, leading_silence(ref))
    # The first jump in the track after the command is its effect. The wall clock places the
    # command in the recording only to about 100 ms: the jump may seem to come a little early.
    drops = ServerDrops(args.server_cycle)
    jump = None
    for i, (seg_r, seg_p, n) in enumerate(found):
        if seg_r < at - CLOCK_SLACK * RATE:
            continue
        if i == 0:
            jump = i
            break
        prev_r, prev_p, prev_n = found[i - 1]
        if seg_p != prev_p + prev_n:
            cycles = drops.exact_break(rec, prev_r + prev_n, prev_p + prev_n, seg_r, seg_p)
            if cycles:
                drops.accept("track %.3f s" % ((prev_p + prev_n) / RATE), cycles)
                continue
            jump = i
            break
    if jump is None:
        fail("nothing new was played after the command", found)
    before = found[:jump]
    after = found[jump:]
    if not after:
        fail("nothing was played after the command", found)
    new_r, new_p, _ = after[0]
    gap = None
    if before:
        old_r, old_p, old_n = before[-1]
        cut = old_r + old_n
        if cut > new_r:
            fail("old audio went on after the new began", found)
        # Sink time alone, exact: how long the sink was silent between the old audio and the new.
        gap = (new_r - cut) / RATE
        if gap > args.limit:
            fail("%.0f ms of silence between the old audio and the new" % (gap * 1000), found)
    if abs(new_p - target) > args.tolerance * RATE:
        fail("after the command playing went on at track %.3f s, not at %.3f s"
             % (new_p / RATE, target / RATE), found)
    for seg_r, seg_p, n in after[1:]:
        if seg_p < new_p:
            fail("audio from before the new position (track %.3f s) was heard at %.3f s"
                 % (seg_p / RATE, seg_r / RATE), found)
    # When the new audio began by the wall clock: its first sounding frame, less the stretch of
    # track before it. The clock ties the recording to the wall only as well as the monitor
    # delivers (its chunks, the sink rendering ahead): a figure to read, not to judge by.
    latency = (new_r - (new_p - args.target * RATE) - at) / RATE
    print("command: new audio (track %.3f s) after %.0f ms of silence, about %.0f ms after the "
          "command%s" % (new_p / RATE, (gap or 0) * 1000, latency * 1000, drops.report()))
    if gap is None and latency > args.limit:
        fail("new audio came %.0f ms after the command (limit %.0f ms)"
             % (latency * 1000, args.limit * 1000), found)


def check_silent_after(args):
    """Nothing sounds later than the limit after wall time --at (Stop, Pause)."""
    rec = read(args.rec)
    origin = recording_origin(args.clock)
    start = max(0, int((args.at - origin + args.limit) * RATE))
    frames = len(rec) // FRAME
    if args.until is not None:
        frames = min(frames, int((args.until - origin) * RATE))
    for r in range(start, frames):
        if not silent(rec, r):
            fail("sound at %.3f s, %.0f ms after the command"
                 % (r / RATE, (origin + r / RATE - args.at) * 1000))
    print("silent from %.0f ms after the command (%.3f s checked)"
          % (args.limit * 1000, (frames - start) / RATE))


def main():
    parser = argparse.ArgumentParser()
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--server-cycle", type=int, metavar="FRAMES",
                        help="the sound server's graph cycle: a cycle it drops is not the player's")
    sub = parser.add_subparsers(dest="check", required=True)
    p = sub.add_parser("segments", parents=[common])
    p.add_argument("rec")
    p.add_argument("clock")
    p.add_argument("ref")
    p = sub.add_parser("continuous", parents=[common])
    p.add_argument("rec")
    p.add_argument("clock")
    p.add_argument("ref")
    p.add_argument("--launched", type=float, required=True)
    p.add_argument("--start-limit", type=float, default=0.15)
    p.add_argument("--whole", action="store_true")
    p.add_argument("--ended", type=float)
    p.add_argument("--end-limit", type=float, default=1.0)
    p = sub.add_parser("playlist", parents=[common])
    p.add_argument("rec")
    p.add_argument("clock")
    p.add_argument("ref")
    p.add_argument("--rest", type=float, required=True)
    p.add_argument("--launched", type=float, required=True)
    p.add_argument("--ended", type=float, required=True)
    p.add_argument("--end-limit", type=float, default=1.0)
    p = sub.add_parser("command", parents=[common])
    p.add_argument("rec")
    p.add_argument("clock")
    p.add_argument("ref")
    p.add_argument("--at", type=float, required=True)
    p.add_argument("--target", type=float, required=True)
    p.add_argument("--tolerance", type=float, default=0.01)
    p.add_argument("--limit", type=float, default=0.15)
    p.add_argument("--until", type=float)
    p = sub.add_parser("silent-after", parents=[common])
    p.add_argument("rec")
    p.add_argument("clock")
    p.add_argument("--at", type=float, required=True)
    p.add_argument("--until", type=float)
    p.add_argument("--limit", type=float, default=0.15)
    args = parser.parse_args()
    if args.check == "segments":
        rec, ref, origin, found, foreign = load(args)
        print("recording starts at wall %.3f; %d foreign frames" % (origin, len(foreign)))
        print(describe(found, origin))
    elif args.check == "continuous":
        check_continuous(args)
    elif args.check == "playlist":
        check_playlist(args)
    elif args.check == "command":
        check_command(args)
    else:
        check_silent_after(args)


if __name__ == "__main__":
    main()
