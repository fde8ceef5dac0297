#!/bin/bash
# netns_loss.sh HOST LIBRARY SCALE GOODS
#
# The component over a real network path, once: orvel-host (with the
# library) in one network namespace, the virtual scale in another, joined by
# a veth pair; nftables in both drops what they receive. Both namespaces are
# this run's own (named with its PID), so nothing leaves them and two runs do
# not meet. Checked:
#   - at 5 % loss both ways (the handshake spared) every upload of the
#     sample table returns 0, and the scale holds every item;
#   - at 20 % loss an upload returns 0, 1 or 3 and never more items
#     acknowledged than the scale received;
#   - a partition (every packet dropped) in the middle of an upload ends it
#     with result 3 within the upload's bound, the items acknowledged no more
#     than those received.
# Needs root, ip and nft; exits 77 (skipped) without them.
set -u
host=$1 library=$2 scale=$3 goods=$4

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip (iproute2)"
command -v nft >/dev/null || skip "no nft (nftables)"

tag=$$
ns_scale=orvel-scale-$tag
ns_host=orvel-host-$tag
scale_address=10.77.0.1
port=3000  # each scale on a port of its own: the last one's connections may linger
items=$(($(wc -l <"$goods") - 1))
work=$(mktemp -d)
scale_pid=
host_pid=
failures=0

# Ends a process of this run: TERM, at most 5 s, then KILL.
end_process() {
    kill -TERM "$1" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
stop_scale() {
    [ -n "$scale_pid" ] && end_process "$scale_pid"
    scale_pid=
}
cleanup() {
    # The host runs under timeout, which passes the TERM on to it.
    [ -n "$host_pid" ] && end_process "$host_pid"
    stop_scale
    # Deleting a namespace deletes its end of the veth pair, and so the pair.
    for ns in "$ns_host" "$ns_scale"; do
        timeout 10 ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ip netns add "$ns_scale" 2>/dev/null || skip "cannot make a network namespace here"
ip netns add "$ns_host" || exit 1
set -e
ip link add "orvH$tag" netns "$ns_host" type veth peer name "orvS$tag" netns "$ns_scale"
ip -n "$ns_scale" addr add "$scale_address/30" dev "orvS$tag"
ip -n "$ns_host" addr add 10.77.0.2/30 dev "orvH$tag"
for side in "$ns_scale:orvS$tag" "$ns_host:orvH$tag"; do
    ns=${side%%:*}
    ip -n "$ns" link set lo up
    ip -n "$ns" link set "${side#*:}" up
    ip netns exec "$ns" nft add table inet orvel
    ip netns exec "$ns" nft add chain inet orvel input '{ type filter hook input priority 0; policy accept; }'
done
set +e

# drop PERCENT [spare-handshake]: drops PERCENT % of the packets each side
# receives (100: a partition); with spare-handshake, not the SYN and SYN-ACK
# segments.
drop() {
    local ns match=
    [ "${2:-}" = spare-handshake ] && match="tcp flags & syn == 0"
    for ns in "$ns_scale" "$ns_host"; do
        ip netns exec "$ns" nft flush chain inet orvel input
        if [ "$1" -ge 100 ]; then
            ip netns exec "$ns" nft add rule inet orvel input drop
        elif [ "$1" -gt 0 ]; then
            ip netns exec "$ns" nft add rule inet orvel input $match numgen random mod 100 '<' "$1" drop
        fi
    done
}

# A fresh scale for each upload, so that its state is what this upload
# delivered. Options go to the scale. ip netns exec execs the program, so
# the PID is the scale's own.
start_scale() {
    : >"$work/scale.log"
    rm -f "$work/state.json"
    port=$((port + 1))
    ip netns exec "$ns_scale" "$scale" --address "$scale_address" --any-address --port "$port" --quiet \
        --state "$work/state.json" "$@" >"$work/scale.log" 2>&1 &
    scale_pid=$!
    for _ in $(seq 50); do
        grep -q '^listening on' "$work/scale.log" && return 0
        kill -0 "$scale_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "FAIL: the scale did not start:"
    cat "$work/scale.log"
    exit 1
}
received() {
    local n
    n=$(grep -c '"itemNumber"' "$work/state.json" 2>/dev/null)
    echo "${n:-0}"
}
json_field() { sed -n "s/.*\"$1\":\([0-9-]*\).*/\1/p" "$work/host.json"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# An upload at batch 100 with SocketTimeout MS, in the background so that a
# signal reaches the trap; bounded by the connect, two waits a frame and
# slack.
start_upload() {
    local ms=$1 frames=$(((items + 99) / 100))
    bound=$(((ms * (1 + 2 * frames)) / 1000 + 10))
    started=$(now_ms)
    ip netns exec "$ns_host" timeout -k 2 "$bound" "$host" --library "$library" --address "$scale_address" \
        --port "$port" --timeout "$ms" --batch 100 --no-progress --json upload "$goods" \
        >"$work/host.json" 2>"$work/host.err" &
    host_pid=$!
}
# Waits for it; sets result, acknowledged and took (ms).
finish_upload() {
    wait "$host_pid"
    local rc=$?
    host_pid=
    took=$(($(now_ms) - started))
    result=$(json_field result)
    acknowledged=$(json_field itemsAcknowledged)
    if [ "$rc" -ge 124 ] || [ -z "$result" ] || [ -z "$acknowledged" ]; then
        echo "FAIL: the upload did not end within its bound of $bound s (exit $rc)"
        cat "$work/host.err"
        result=none acknowledged=0
        failures=$((failures + 1))
    fi
}

# Items acknowledged never exceed the items the scale holds.
check_not_over() {
    local got=$1
    if [ "$acknowledged" -gt "$got" ]; then
        echo "FAIL: $acknowledged items acknowledged, $got received"
        failures=$((failures + 1))
    fi
}

# The connect is bounded too: a SYN or SYN-ACK lost three times in a row
# (about 1 in 1000 connects at 5 %) rightly gives result 1, so this part
# spares the handshake; the 20 % part below drops it as well.
echo "== 5 % loss both ways after the handshake, SocketTimeout 5000 ms"
drop 5 spare-handshake
for i in $(seq 10); do
    start_scale
    start_upload 5000
    finish_upload
    stop_scale
    got=$(received)
    echo "upload $i: result $result, $acknowledged acknowledged, $got received, $took ms"
    if [ "$result" != 0 ] || [ "$got" != "$items" ]; then
        echo "FAIL: expected result 0 with all $items items received"
        cat "$work/host.err"
        failures=$((failures + 1))
    fi
    check_not_over "$got"
done

echo "== 20 % loss both ways, SocketTimeout 2000 ms"
drop 20
for i in 1 2 3; do
    start_scale
    start_upload 2000
    finish_upload
    stop_scale
    got=$(received)
    echo "upload $i: result $result, $acknowledged acknowledged, $got received, $took ms"
    case $result in
        0) [ "$got" = "$items" ] || { echo "FAIL: result 0 with $got items received"; failures=$((failures + 1)); } ;;
        1 | 3) ;;
        *) echo "FAIL: result $result"; cat "$work/host.err"; failures=$((failures + 1)) ;;
    esac
    check_not_over "$got"
done

echo "== a partition after the third frame, SocketTimeout 2000 ms"
# Answers 200 ms late, so that the upload (20 frames) is still under way
# when every packet starts to be dropped.
drop 0
start_scale --fault late --delay-ms 200
start_upload 2000
for _ in $(seq 200); do
    frames=$(sed -n 's/.*"framesReceived": \([0-9]*\).*/\1/p' "$work/state.json" 2>/dev/null)
    [ "${frames:-0}" -ge 3 ] && break
    sleep 0.05
done
drop 100
cut=$(now_ms)
finish_upload
ended=$((started + took - cut))
stop_scale
got=$(received)
echo "partition after frame ${frames:-?}: result $result, $acknowledged acknowledged, $got received," \
    "ended $ended ms after the cut (SocketTimeout 2000 ms, bound $bound s)"
if [ "$result" != 3 ]; then
    echo "FAIL: expected result 3"
    cat "$work/host.err"
    failures=$((failures + 1))
fi
check_not_over "$got"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all held"
