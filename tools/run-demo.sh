#!/usr/bin/env bash
# The main job, end to end, on this machine only: start the virtual scale on
# a free loopback port, attach the component through orvel-host, upload the
# sample goods table, send the sample store settings, show what the scale
# received and stop the scale again. Run by `make run` after `make linux`.
#
# BUILD names the build folder (default build/linux). The scale's log and
# state are left in $BUILD/demo/ for a closer look.
set -u
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build/linux}
HOST=$BUILD/tools/host/orvel-host
SCALE=$BUILD/tools/vscale/orvel-vscale
LIBRARY=$BUILD/OrvelAddInLin64.so
GOODS=examples/goods.csv
SETTINGS=examples/store-settings.txt
OUT=$BUILD/demo

for f in "$HOST" "$SCALE" "$LIBRARY"; do
    if [ ! -x "$f" ] && [ ! -f "$f" ]; then
        echo "run-demo: $f is missing; build it first with: make linux" >&2
        exit 1
    fi
done
mkdir -p "$OUT"
rm -f "$OUT/state.json" "$OUT/vscale.log"

. tools/vscale-run.sh
start_scale "$SCALE" "$OUT/vscale.log" --state "$OUT/state.json"
if [ -z "$PORT" ]; then
    echo "run-demo: the virtual scale did not start:" >&2
    cat "$OUT/vscale.log" >&2
    exit 1
fi

section() { printf '\n== %s\n' "$*"; }

section "Virtual scale listening on 127.0.0.1:$PORT (pid $SCALE_PID)"
"$HOST" --library "$LIBRARY" info | sed -n '1,4p'

section "Upload $GOODS ($(($(wc -l <"$GOODS") - 1)) items) in batches of 100"
"$HOST" --library "$LIBRARY" --address 127.0.0.1 --port "$PORT" --batch 100 upload "$GOODS"
UPLOAD=$?

section "Store settings from $SETTINGS (script mode)"
"$HOST" --library "$LIBRARY" --address 127.0.0.1 --port "$PORT" script "$SETTINGS"
SCRIPT=$?

stop_scale

section "What the scale received"
ITEMS=$(grep -o '"itemNumber"' "$OUT/state.json" 2>/dev/null | wc -l)
FRAMES=$(grep -c '^\[frame .*\] 207/0 item records' "$OUT/vscale.log")
echo "Items held by the scale: $ITEMS (arrived in $FRAMES frames)"
echo "A few of them, as the scale decoded them:"
grep -E '^    item (1|2|3|200|1000|1999) ' "$OUT/vscale.log"
echo "Every setting:"
grep -E '^\[frame [0-9]+, connection [0-9]+\] ' "$OUT/vscale.log" | grep -v ' 207/0 item records' |
    sed -E 's/^\[frame [0-9]+, connection [0-9]+\] [0-9]+\/[0-9]+ /    /'
echo "Log and state of the scale: $OUT/vscale.log, $OUT/state.json"

if [ "$UPLOAD" -ne 0 ] || [ "$SCRIPT" -ne 0 ] || [ "$ITEMS" -ne 1999 ]; then
    echo "run-demo: FAILED (upload exit $UPLOAD, script exit $SCRIPT, $ITEMS items)" >&2
    exit 1
fi
section "Done: 1999 items and the store settings reached the virtual scale"
