#!/bin/sh
# Runs abi_host's scale mode against a virtual scale of its own, then checks
# what the scale received.
#
#   run_scale.sh WORKDIR VSCALE HOST_COMMAND...
#
# Starts VSCALE on a free port of 127.0.0.1, runs HOST_COMMAND --scale PORT
# (abi_host LIB, or wine abi_host.exe DLL), stops the scale by its PID and
# holds its state file against the commands that abi_host sends, and the
# frames abi_host names ("same bytes: frame A as frame B") against each other.
set -u
work=$1
vscale=$2
shift 2

mkdir -p "$work" || exit 1
state=$work/state.json
log=$work/vscale.out
out=$work/host.out
rm -f "$state" "$log" "$out"

# The scale also stops by itself once idle for a minute, should this script die.
"$vscale" --port 0 --hex --state "$state" --exit-after-idle-ms 60000 >"$log" 2>&1 &
pid=$!
stop_scale() {
    kill -TERM "$pid" 2>/dev/null || return 0
    n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 50 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
trap stop_scale EXIT

port=
n=0
while [ $n -lt 100 ]; do
    port=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$log" 2>/dev/null)
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    n=$((n + 1))
done
if [ -z "$port" ]; then
    echo "FAIL the virtual scale did not start"
    cat "$log"
    exit 1
fi

"$@" --scale "$port" >"$out"
host=$?
cat "$out"

stop_scale
trap - EXIT

# The state as one line, runs of blanks squeezed, so that a list reads whole.
flat=$(tr -d '\n' <"$state" 2>/dev/null | tr -s ' ')
passed=0
failed=0
expect() {
    if printf '%s' "$flat" | grep -qF -- "$1"; then
        echo "ok the scale holds: $1"
        passed=$((passed + 1))
    else
        echo "FAIL the scale does not hold: $1"
        failed=$((failed + 1))
    fi
}

# Texts arrive in code page 866; the scale keeps them as UTF-8.
expect '"framesReceived": 60,'
expect '"connectionsAccepted": 57,'
expect '{"itemNumber": 1, "name": "Рыба", "value": 12345, "byteA": 4, "byteB": 5, "wordA": 10, "wordB": 6, "wordC": 7, "wordD": 8, "wordE": 9, "wordF": 11, "zeros": "0000000000000"}'
expect '{"itemNumber": 2, "name": "Ёлка №5", "value": 700,'
expect '{"itemNumber": 3, "name": "Apple", "value": -1,'
expect '"descriptions": [ {"number": 3, "text": "Свежая рыба"} ],'
expect '"fixedKeys": [ {"key": 5, "itemCode": 300}, {"key": 6, "itemCode": -1} ],'
expect '"itemRequests": [77, 77, 77, 77, 77, 0, 0],'
expect '"shopName": "Магазин №1",'
expect '"tickerText": "Добро пожаловать!",'
expect '"taxes": [ {"first": 1, "second": 1800} ],'
expect '"tares": [ {"first": 2, "second": -5} ],'
expect '"goodsGroups": [ {"number": 7, "name": "Рыба"} ],'
expect '"sellers": [ {"number": 4, "name": "Иванова"} ],'
expect '"clock": "2012-03-04 05:06:07",'
expect '"deleteAllCount": 1'

# The bytes of frame N: the hex line that follows its first line.
frame_hex() {
    awk -v n="$1" '
        /^\[frame / { split($2, a, ","); on = (a[1] == n) }
        on && /^    hex:/ { sub(/^    hex: /, ""); print; exit }' "$log"
}
pairs=$(tr -d '\r' <"$out" | sed -n 's/^same bytes: frame \([0-9]*\) as frame \([0-9]*\) (\(.*\))$/\1 \2 \3/p')
compared=0
mismatched=0
while read -r a b what; do
    [ -n "$a" ] || continue
    compared=$((compared + 1))
    ha=$(frame_hex "$a")
    hb=$(frame_hex "$b")
    if [ -z "$ha" ] || [ "$ha" != "$hb" ]; then
        echo "FAIL frame $a ($what) differs from frame $b:"
        echo "  $ha"
        echo "  $hb"
        mismatched=$((mismatched + 1))
    fi
done <<EOF
$pairs
EOF
if [ "$compared" -gt 0 ] && [ "$mismatched" -eq 0 ]; then
    echo "ok $compared frames with numbers in other types carry the bytes of their VTYPE_I4 frames"
    passed=$((passed + 1))
else
    echo "FAIL $mismatched of $compared frames with numbers in other types differ"
    failed=$((failed + 1))
fi

if grep -q '^\[frame .*\] bad ' "$log"; then
    echo "FAIL the scale found bad frames:"
    grep '^\[frame .*\] bad ' "$log"
    failed=$((failed + 1))
else
    echo "ok every frame passed the scale's checks"
    passed=$((passed + 1))
fi

echo "abi_scale: $passed passed, $failed failed (abi_host exit $host)"
[ "$host" -eq 0 ] && [ "$failed" -eq 0 ]
