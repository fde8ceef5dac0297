#!/bin/bash
# Builds the libFuzzer harnesses with clang, ASan and UBSan in build/fuzz (a
# build folder of their own) and runs each for a bounded time, all at once:
#   tests/fuzz/run.sh short   about 25 s each (CI)
#   tests/fuzz/run.sh long    4 minutes each (FUZZ_SECONDS overrides)
# The committed seeds in tests/fuzz/corpus/<harness> are read, never written;
# what the fuzzer adds goes to build/fuzz/corpus/<harness>, and an input that
# fails lands in build/fuzz/artifacts/<harness>/.
set -euo pipefail

mode=${1:-short}
case "$mode" in
    short) seconds=${FUZZ_SECONDS:-25} ;;
    long) seconds=${FUZZ_SECONDS:-240} ;;
    *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
harnesses=(dispatch_unreachable dispatch_live decode)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed" >&2; exit 1; }
cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DORVEL_SANITIZE=address,undefined -DORVEL_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

pids=()
for h in "${harnesses[@]}"; do
    mkdir -p "$build/corpus/$h" "$build/artifacts/$h"
    "$build/tests/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$h/" \
        "$build/corpus/$h" "$root/tests/fuzz/corpus/$h" >"$build/$h.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
    h=${harnesses[$i]}
    if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$h.log" | tail -1)
    echo "fuzz $h: $status, ${runs:-?} executions in ${seconds} s"
    if [ "$status" != ok ]; then
        grep -E "ERROR|SUMMARY|Test unit written|runtime error" "$build/$h.log" | head -20 >&2 || true
        echo "  log: $build/$h.log" >&2
    fi
done
exit $failed
