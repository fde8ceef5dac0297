# Sourced by the scripts that run a virtual scale for a while: starts
# orvel-vscale on a free loopback port and stops it again by its PID.
#   start_scale SCALE LOG [OPTION...]   sets SCALE_PID, and PORT ("" when it
#                                       did not start within 5 s)
#   stop_scale                          TERM, at most 5 s, then KILL
# Stopping is also trapped on EXIT.

SCALE_PID=
PORT=

stop_scale() {
    [ -n "$SCALE_PID" ] || return 0
    kill -TERM "$SCALE_PID" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$SCALE_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$SCALE_PID" 2>/dev/null
    wait "$SCALE_PID" 2>/dev/null
    SCALE_PID=
}
trap stop_scale EXIT

start_scale() {
    local scale=$1 log=$2
    shift 2
    "$scale" --port 0 "$@" >"$log" 2>&1 &
    SCALE_PID=$!
    PORT=
    for _ in $(seq 50); do
        PORT=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
        [ -n "$PORT" ] && break
        kill -0 "$SCALE_PID" 2>/dev/null || break
        sleep 0.1
    done
}
