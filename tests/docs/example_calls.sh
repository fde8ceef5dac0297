#!/usr/bin/env bash
# The example modules' calls, run for real: every component member that
# examples/ScaleExchange.bsl (the common module) or ScaleExchangeForm.bsl
# (the managed form) uses must be called in their script-mode twin
# examples/ScaleExchange-calls.txt, and that script must run through
# orvel-host against a virtual scale on a free loopback port, every call
# acknowledged and every frame decoded by the scale.
#   example_calls.sh HOST LIBRARY VSCALE CALLS WORKDIR MODULE...
set -u
HOST=$1 LIBRARY=$2 SCALE=$3 CALLS=$4 OUT=$5
shift 5
[ $# -gt 0 ] || { echo "example_calls: give the modules" >&2; exit 1; }
mkdir -p "$OUT"
LOG=$OUT/vscale.log
fail() { echo "example_calls: $*" >&2; exit 1; }

for MODULE in "$@"; do
    # The members the module uses on the component, each in the calls file.
    members=$(grep -v '^[[:space:]]*//' "$MODULE" | LC_ALL=C grep -o 'Компонента\.[^ (=;,)*+<>]*' | sort -u)
    [ -n "$members" ] || fail "no component call found in $MODULE"
    for m in $members; do
        grep -q "$m[ (=;]" "$CALLS" || fail "$CALLS lacks $m, which $MODULE uses"
    done
    # The platform's calls that make the component, the install included (the
    # calls file, whose attach succeeds at once, names it).
    for w in ПодключитьВнешнююКомпоненту УстановитьВнешнююКомпоненту 'Новый("AddIn.VantrelOrvel.COrvelAddInNative")'; do
        grep -qF "$w" "$MODULE" || fail "$MODULE lacks $w"
        grep -qF "$w" "$CALLS" || fail "$CALLS lacks $w"
    done
done

. "$(dirname "$0")/../../tools/vscale-run.sh"
start_scale "$SCALE" "$LOG"
[ -n "$PORT" ] || fail "the virtual scale did not start: $(cat "$LOG")"

# The script sets the address itself; only the port comes from here.
timeout 60 "$HOST" --library "$LIBRARY" --port "$PORT" script "$CALLS"
rc=$?
stop_scale
[ "$rc" -eq 0 ] || fail "orvel-host script exited $rc (scale log: $LOG)"

# The upload goes one frame a call: rows 1-2, then 3-3 (twice, the retry).
for frame in 'item request: item 1' 'item records: 2' 'item records: 1' 'shop name: "Продукты у дома"' \
             'ticker text: ' 'tax: first 1 second 2000' 'tare: first 1 second 5' \
             'goods group 5: "Рыба"' 'seller 1: "Иванова А."' 'date and time: '; do
    grep -qE "^\[frame [0-9]+, connection [0-9]+\] [0-9]+/[0-9]+ $frame" "$LOG" || fail "the scale received no frame \"$frame\" (log: $LOG)"
done
grep -qF 'item 3 name "Рёбра свиные, Турция"' "$LOG" || fail "item 3 did not arrive intact (log: $LOG)"
echo "example_calls: every call of $* ran and reached the scale"
