#!/bin/bash
# make bench: every benchmark, side by side with its baseline, and one table
# of ratios at the end.
#
# Uses the presets' builds: build/linux (the .so, the peer, the drivers, the
# micro-benchmarks) and build/win32, build/win64 (the DLLs and their
# drivers, run under wine). A part whose programs are missing is skipped
# with a note. Raw results and logs go to build/bench-results/.
#
# Environment:
#   BENCH_SECONDS  seconds per end-to-end case on Linux (default 4; wine 3/4 of it)
#   BENCH_CPUS     "PEER DRIVER": the CPU of the peers, and the CPU that the
#                  drivers and wine (with its server) share (default: the last
#                  two, "N-1 N-2"); one number twice puts all on one CPU;
#                  BENCH_PIN=0 leaves them unpinned
#   BENCH_NET_DELAYS   the network model's acknowledgement delays in
#                  microseconds (default "200 500 1000 2000"; "" skips it)
#   BENCH_NET_SECONDS  seconds per network-model case (default 2, at least 3 rounds)
#   BENCH_NET_SPIN_US  the last part of each delay that the peer spins rather
#                  than sleeps (default 40: a wake-up from the sleep alone is
#                  about 13 us late on this VM)
#   BENCH_RACE_UPLOADS  uploads against each faulty scale of the race figures (default 1000)
#   BENCH_LINUX_DIR, BENCH_WIN32_DIR, BENCH_WIN64_DIR  other build folders
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
lin=${BENCH_LINUX_DIR:-$root/build/linux}
w32=${BENCH_WIN32_DIR:-$root/build/win32}
w64=${BENCH_WIN64_DIR:-$root/build/win64}
out=$root/build/bench-results
seconds=${BENCH_SECONDS:-4}
wine_seconds=$(awk -v s="$seconds" 'BEGIN { printf "%g", s * 0.75 }')
mkdir -p "$out"
results=$out/results.txt
: >"$results"

net_delays=${BENCH_NET_DELAYS-200 500 1000 2000}
net_seconds=${BENCH_NET_SECONDS:-2}
net_spin=${BENCH_NET_SPIN_US:-40}

# Two CPUs: the peers on one, the driver (and wine) on the other, as a scale
# and its host are two machines; pinned, neither migrates nor shares its CPU
# with the other side.
pin_peer=()
pin=()
if [ "${BENCH_PIN:-1}" != 0 ] && command -v taskset >/dev/null; then
    read -r peer_cpu driver_cpu <<<"${BENCH_CPUS:-$(($(nproc) - 1)) $(($(nproc) - 2))}"
    driver_cpu=${driver_cpu:-$peer_cpu}
    pin_peer=(taskset -c "$peer_cpu")
    pin=(taskset -c "$driver_cpu")
    note_cpus="peers on CPU $peer_cpu, drivers on CPU $driver_cpu"
else
    note_cpus="unpinned"
fi

note() { echo "bench: $*" >&2; }

bench_bin=$lin/tools/bench
lib=$lin/OrvelAddInLin64.so
if [ ! -x "$bench_bin/orvel-bench-e2e" ] || [ ! -x "$bench_bin/orvel-bench-peer" ] || [ ! -f "$lib" ]; then
    note "no Linux build with the benchmarks in $lin (run: make linux)"
    exit 1
fi

export WINEPREFIX=$root/build/bench-wine/prefix
wine_used=
peer_pids=()
cleanup() {
    for p in "${peer_pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    if [ -n "$wine_used" ]; then wineserver -k 2>/dev/null; fi
}
trap cleanup EXIT

# Starts a peer (arguments: its log, then its options) in this shell, which
# it ends with; sets peer_port.
start_peer() {
    local log=$1
    shift
    "${pin_peer[@]}" "$bench_bin/orvel-bench-peer" --max-seconds 900 "$@" >"$log" &
    peer_pids+=($!)
    for _ in $(seq 100); do grep -q '^PORT' "$log" 2>/dev/null && break; sleep 0.05; done
    peer_port=$(awk '/^PORT/ { print $2 }' "$log")
}

# The minimal acknowledging peer, shared by the Linux and the wine drivers;
# for the network model one more peer per delay.
start_peer "$out/peer.txt"
port=$peer_port
[ -n "$port" ] || { note "the peer did not start"; exit 1; }
net=
for d in $net_delays; do
    start_peer "$out/peer-$d.txt" --delay-us "$d" --spin-us "$net_spin"
    [ -n "$peer_port" ] || { note "the peer with a delay of $d us did not start"; exit 1; }
    net=${net:+$net,}$d:$peer_port
done
net_args=()
[ -n "$net" ] && net_args=(--net "$net" --net-seconds "$net_seconds")
note "$note_cpus; network model: ${net_delays:-off}"

note "Linux: component against the raw client, ${seconds}s per case"
"${pin[@]}" "$bench_bin/orvel-bench-e2e" --lib "$lib" --port "$port" --target linux \
    --seconds "$seconds" "${net_args[@]}" | tee -a "$results" >/dev/null || note "Linux end-to-end run failed"

# The virtual scale benchmark starts its own peer and scale: all on the
# drivers' CPU.
if [ -x "$bench_bin/orvel-bench-vscale" ]; then
    note "virtual scale: service time per frame"
    "${pin[@]}" "$bench_bin/orvel-bench-vscale" --lib "$lib" --peer-exe "$bench_bin/orvel-bench-peer" \
        --seconds $(awk -v s="$seconds" 'BEGIN { printf "%g", s / 2 }') \
        | tee -a "$results" >/dev/null || note "virtual scale run failed"
else
    note "no orvel-bench-vscale (the virtual scale library is not built): skipped"
fi

# The races with faulty scales: the scale's thread on the peers' CPU, the
# component on the drivers'.
if [ -x "$bench_bin/orvel-bench-races" ]; then
    note "races with faulty virtual scales: how often each went which way"
    "$bench_bin/orvel-bench-races" --lib "$lib" --uploads "${BENCH_RACE_UPLOADS:-1000}" \
        ${pin:+--scale-cpu "$peer_cpu" --driver-cpu "$driver_cpu"} \
        | tee -a "$results" >/dev/null || note "race run failed"
fi

if [ -x "$bench_bin/orvel-bench-micro" ]; then
    note "micro-benchmarks (console table in $out/micro.txt)"
    "${pin[@]}" "$bench_bin/orvel-bench-micro" --benchmark_min_time=0.2 --benchmark_color=false \
        >"$out/micro.txt" 2>&1 || note "micro-benchmarks failed"
    grep '^RESULT' "$out/micro.txt" >>"$results"
else
    note "no orvel-bench-micro (Google Benchmark not found): skipped"
fi

if [ -x "$bench_bin/orvel-bench-mem" ]; then
    "$bench_bin/orvel-bench-mem" --lib "$lib" --items 1999 >>"$results" || note "memory run failed"
fi

# The Windows builds under wine, against the same Linux peer.
if command -v wine >/dev/null; then
    for t in win32:"$w32"/OrvelAddInWin32.dll win64:"$w64"/OrvelAddInWin64.dll; do
        name=${t%%:*}
        dll=${t#*:}
        exe=$(dirname "$dll")/tools/bench/orvel-bench-e2e.exe
        if [ ! -f "$dll" ] || [ ! -f "$exe" ]; then
            note "no $name build with the benchmark driver ($exe): skipped"
            continue
        fi
        if [ -z "$wine_used" ]; then
            wine_used=1
            wineserver -k 2>/dev/null  # a server of this prefix from an earlier run, unpinned
            if [ ! -f "$WINEPREFIX/system.reg" ]; then
                note "creating the wine prefix $WINEPREFIX (once)"
                mkdir -p "$WINEPREFIX"
            fi
            WINEDEBUG=-all "${pin[@]}" wineboot -i >/dev/null 2>&1
        fi
        note "$name under wine, ${wine_seconds}s per case"
        env WINEDEBUG=-all LC_ALL=ru_RU.UTF-8 "${pin[@]}" wine "$exe" --lib "$dll" --port "$port" \
            --target "$name" --seconds "$wine_seconds" "${net_args[@]}" 2>>"$out/wine.txt" | tr -d '\r' \
            | grep '^RESULT' | tee -a "$results" >/dev/null || note "$name run failed"
    done
else
    note "no wine: the Windows builds are not measured"
fi

# The delayed peers report how exact their delays were as they end.
for p in "${peer_pids[@]:1}"; do kill -TERM "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
peer_pids=("${peer_pids[0]}")
for d in $net_delays; do grep '^RESULT' "$out/peer-$d.txt" >>"$results"; done

awk -f "$root/tools/bench/table.awk" "$results"
