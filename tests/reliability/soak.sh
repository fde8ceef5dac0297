#!/bin/bash
# The soak (make soak): 10,000 mixed calls against a virtual scale that
# misbehaves at random, from a seed; prints the result counts, the slowest
# call, and the heap, resident size and descriptors as the run goes.
#   SOAK_CALLS=50000 SOAK_SEED=7 tests/reliability/soak.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SOAK_BUILD:-$root/build/linux}
soak=$build/tests/reliability/orvel_soak
if [ ! -x "$soak" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target orvel_soak >/dev/null
fi
exec "$soak" --calls "${SOAK_CALLS:-10000}" --seed "${SOAK_SEED:-1}"
