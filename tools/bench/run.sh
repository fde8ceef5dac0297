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
#   BENCH_CPU      the one CPU that the drivers, the peer and wine share
#                  (default: the last one); BENCH_PIN=0 leaves them unpinned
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

# One CPU for everything: a stop-and-wait exchange on loopback then costs the
# sum of what each side does, without the noise of waking other CPUs.
pin=()
if [ "${BENCH_PIN:-1}" != 0 ] && command -v taskset >/dev/null; then
    cpu=${BENCH_CPU:-$(($(nproc) - 1))}
    pin=(taskset -c "$cpu")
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
peer_pid=
cleanup() {
    if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; fi
    if [ -n "$wine_used" ]; then wineserver -k 2>/dev/null; fi
}
trap cleanup EXIT

# The minimal acknowledging peer, shared by the Linux and the wine drivers.
"${pin[@]}" "$bench_bin/orvel-bench-peer" --max-seconds 900 >"$out/peer.txt" &
peer_pid=$!
for _ in $(seq 100); do grep -q '^PORT' "$out/peer.txt" 2>/dev/null && break; sleep 0.05; done
port=$(awk '/^PORT/ { print $2 }' "$out/peer.txt")
[ -n "$port" ] || { note "the peer did not start"; exit 1; }

note "Linux: component against the raw client, ${seconds}s per case"
"${pin[@]}" "$bench_bin/orvel-bench-e2e" --lib "$lib" --port "$port" --target linux \
    --seconds "$seconds" | tee -a "$results" >/dev/null || note "Linux end-to-end run failed"

if [ -x "$bench_bin/orvel-bench-vscale" ]; then
    note "virtual scale: service time per frame"
    "${pin[@]}" "$bench_bin/orvel-bench-vscale" --lib "$lib" --peer-exe "$bench_bin/orvel-bench-peer" \
        --seconds $(awk -v s="$seconds" 'BEGIN { printf "%g", s / 2 }') \
        | tee -a "$results" >/dev/null || note "virtual scale run failed"
else
    note "no orvel-bench-vscale (the virtual scale library is not built): skipped"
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
            --target "$name" --seconds "$wine_seconds" 2>>"$out/wine.txt" | tr -d '\r' \
            | grep '^RESULT' | tee -a "$results" >/dev/null || note "$name run failed"
    done
else
    note "no wine: the Windows builds are not measured"
fi

awk -f "$root/tools/bench/table.awk" "$results"
