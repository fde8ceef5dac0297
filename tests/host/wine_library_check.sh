#!/bin/sh
# orvel-host.exe under wine, from each Windows build, given a DLL that
# imports a function its DLL lacks there: it names the function and the DLL
# in place of the loader's bare error, and exits 4.
# usage: wine_library_check.sh WINE WORKDIR BUILD_DIR...
set -u
wine=$1 work=$2
shift 2
command -v "$wine" >/dev/null 2>&1 || { echo "skipped: no wine"; exit 77; }
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
want="it needs orvel_future_call of host_test_future.dll, and the host_test_future.dll here lacks it"
fail=0
for dir in "$@"; do
    out=$(timeout 120 "$wine" "$dir/tools/host/orvel-host.exe" \
        --library "$dir/tests/host/older/host_test_needs_future.dll" info 2>&1)
    rc=$?
    case "$rc:$out" in
        4:*"$want"*) echo "$dir: $out" ;;
        *) echo "$dir: exit $rc, without \"$want\": $out" >&2; fail=1 ;;
    esac
done
wineserver=$(dirname "$(command -v "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
timeout 30 "$wineserver" -k 2>/dev/null
exit $fail
