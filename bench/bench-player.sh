# Sourced (after scripts/session-env.sh, with $src and $build set) by the benchmarks that play the
# wrapped player in a private session.
#   make_bench_track SECONDS    $track ($SESSION_DIR/track.mp3): the demo signal, SECONDS long,
#                               as 128 kbit/s joint stereo at 44.1 kHz without a Xing frame
#   wrap_bench_player SCROLL [PLAYER [OUT]]
#                               OUT (default $SESSION_DIR/bench-player): PLAYER (default the build's
#                               tunpak-player) wrapped around $track with the scroll text SCROLL
track=$SESSION_DIR/track.mp3
make_bench_track() { # SECONDS
    python3 "$src/resources/demo/make-demo-signal.py" "$SESSION_DIR/track.wav" "$1"
    lame --quiet --noreplaygain -t -b 128 -m j --resample 44.1 "$SESSION_DIR/track.wav" "$track"
}
wrap_bench_player() { # SCROLL [PLAYER [OUT]]
    local out=${3:-$SESSION_DIR/bench-player}
    "$build/tools/tunpak-pack" --player "${2:-$build/ui/tunpak-player}" --mp3 "$track" \
        --scroll "$1" -o "$out" >/dev/null
    chmod +x "$out"
}
