#!/bin/sh
# orvel-vscale's command line: each row runs it and checks its exit code and
# the first line it writes to stderr, in English unless --lang says otherwise.
export LC_ALL=C
vscale="$1"
work="$2"
mkdir -p "$work"
fail=0
row() {  # expected-code stderr-pattern args...
    want="$1"; pattern="$2"; shift 2
    timeout 10 "$vscale" "$@" >"$work/out" 2>"$work/err" </dev/null
    got=$?
    lines=$(wc -l <"$work/err")
    if [ "$got" != "$want" ] || { [ -n "$pattern" ] && ! head -n 1 "$work/err" | grep -q -- "$pattern"; } || [ "$lines" -gt 1 ]; then
        echo "FAIL: orvel-vscale $*: exit $got (want $want), stderr:"; cat "$work/err"
        fail=1
    else
        echo "ok: orvel-vscale $*"
    fi
}
row 2 "unknown option --bogus (orvel-vscale --help" --bogus
row 2 "missing value for --port" --port
row 2 "bad value for --fault: loud" --fault loud
row 2 "bad value for --reset-at: 0" --reset-at 0
row 1 "cannot write the state file" --port 0 --state "$work/no-such-folder/state.json"
row 1 "is not a loopback address (allow it explicitly with --any-address" --address 10.1.2.3 --port 0
row 2 "неизвестный параметр --bogus (параметры: orvel-vscale --help)" --lang ru --bogus
row 2 "bad value for --lang: de" --lang de --port 0
# A writable state file: the scale starts, says where it listens, stops
# when idle and sums up.
rm -f "$work/state.json"
row 0 "stopped: 0 frames received, connections opened: 0" --port 0 --quiet --state "$work/state.json" --exit-after-idle-ms 50
grep -q '"framesReceived": 0' "$work/state.json" || { echo "FAIL: no state written"; fail=1; }
exit $fail
