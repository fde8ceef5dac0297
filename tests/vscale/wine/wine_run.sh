#!/bin/sh
# Runs one Windows test program under wine in a prefix of its own:
#   wine_run.sh WINE WORKDIR PROGRAM.exe [ARGS...]
# Exits 77 (skipped) when the program or wine is missing.
wine=$1 work=$2 exe=$3
shift 3
if [ ! -f "$exe" ]; then
    echo "skipped: $exe is not built (make win32 win64)"
    exit 77
fi
if ! command -v "$wine" >/dev/null 2>&1; then
    echo "skipped: no wine"
    exit 77
fi
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 240 "$wine" "$exe" "$@" </dev/null
rc=$?
# Ends this prefix's wine server (and only it), so nothing lingers.
wineserver=$(dirname "$(command -v "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
timeout 30 "$wineserver" -k 2>/dev/null
exit $rc
