# Sourced by the end-to-end tests and the benchmarks: waiting for a state, never for a guessed
# while.
#   now_ms                    the wall clock in milliseconds
#   wait_until MS COMMAND...  runs COMMAND until it succeeds; false once MS ms have passed without
# Over a recording that grows while the player writes sound ($rec, set by the caller):
#   size                      its bytes (0 before it exists)
#   recorded_more_than BYTES
#   wait_still                until it has stood still for $still_ms (default 500: longer than a
#                             playing stream ever goes without a write); false after 5 s
now_ms() { date +%s%3N; }
wait_until() { # MS COMMAND...
    local deadline=$(($(now_ms) + $1))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
size() { stat -c %s "$rec" 2>/dev/null || echo 0; }
recorded_more_than() { [ "$(size)" -gt "$1" ]; }
still_ms=500
_still_size=''
_still_since=0
_recording_still() {
    local now s
    now=$(now_ms) s=$(size)
    if [ "$s" != "$_still_size" ]; then
        _still_size=$s _still_since=$now
        return 1
    fi
    [ $((now - _still_since)) -ge "$still_ms" ]
}
wait_still() {
    _still_size=''
    wait_until 5000 _recording_still
}
