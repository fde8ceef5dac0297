#!/bin/bash
# The exchange's tests again beside a load on every CPU (tests/support/load.py):
# the scripted link, the wire and the fault matrix, and the Windows DLLs'
# end-to-end runs under wine. Their verdicts must not depend on how busy the
# machine is. The load ends with this script, by its PID.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
jobs=${JOBS:-$(nproc)}
python3 tests/support/load.py --parent $$ &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 \
    -R '^(ScriptedLink|Wire|WireConnect|FaultMatrix)\.|^windows_e2e_win(32|64)$'
