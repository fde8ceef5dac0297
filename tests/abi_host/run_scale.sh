#!/bin/sh
# Runs abi_host's scale mode against a virtual scale of its own, then checks
# what the scale received.
#
#   run_scale.sh WORKDIR VSCALE HOST_COMMAND...
#
# Starts VSCALE on a free port of 127.0.0.1, runs HOST_COMMAND --scale PORT
# (abi_host LIB, or wine abi_host.exe DLL), stops the scale by its PID and
# holds its state file against the commands that abi_host sends.
set -u
work=$1
vscale=$2
shift 2

mkdir -p "$work" || exit 1
state=$work/state.json
log=$work/vscale.out
rm -f "$state" "$log"

# The scale also stops by itself once idle for a minute, should this script die.
"$vscale" --port 0 --state "$state" --exit-after-idle-ms 60000 >"$log" 2>&1 &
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

"$@" --scale "$port"
host=$?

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
expect '"framesReceived": 13,'
expect '"connectionsAccepted": 12,'
expect '{"itemNumber": 1, "name": "Рыба", "value": 12345, "byteA": 4, "byteB": 5, "wordA": 10, "wordB": 6, "wordC": 7, "wordD": 8, "wordE": 9, "wordF": 11, "zeros": "0000000000000"}'
expect '{"itemNumber": 2, "name": "Ёлка №5", "value": 700,'
expect '{"itemNumber": 3, "name": "Apple", "value": -1,'
expect '"descriptions": [ {"number": 3, "text": "Свежая рыба"} ],'
expect '"fixedKeys": [ {"key": 5, "itemCode": 300} ],'
expect '"itemRequests": [77],'
expect '"shopName": "Магазин №1",'
expect '"tickerText": "Добро пожаловать!",'
expect '"taxes": [ {"first": 1, "second": 1800} ],'
expect '"tares": [ {"first": 2, "second": -5} ],'
expect '"goodsGroups": [ {"number": 7, "name": "Рыба"} ],'
expect '"sellers": [ {"number": 4, "name": "Иванова"} ],'
expect '"clock": "2012-03-04 05:06:07",'
expect '"deleteAllCount": 1'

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
