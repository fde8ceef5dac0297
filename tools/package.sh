#!/bin/bash
# Builds two zips:
# - OrvelAddIn.zip, which the platform attaches as a component: the three
#   libraries at the zip's root and MANIFEST.XML naming each with its OS and
#   architecture;
# - OrvelTools-win.zip, for any Windows PC of a shop, 32-bit or 64-bit: the
#   32-bit orvel-host.exe and orvel-vscale.exe (they run on both) with the
#   32-bit library beside them, orvel-host64.exe (the 64-bit orvel-host) with
#   the 64-bit library, the example CSV and settings script, and a Russian
#   READ-ME.txt;
# and beside them SHA256SUMS, the SHA-256 of each zip made and of each file
# in it, in the form sha256sum -c reads.
#
#   tools/package.sh [--out DIR] [--only component|tools] [--win32 DLL]
#                    [--win64 DLL] [--lin64 SO] [--host-exe EXE] [--vscale-exe EXE]
#                    [--host64-exe EXE]
#
# Defaults: the libraries of build/win32, build/win64 and build/linux, the
# programs of build/win32, orvel-host of build/win64, and DIR = build/package.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/package
win32=$root/build/win32/OrvelAddInWin32.dll
win64=$root/build/win64/OrvelAddInWin64.dll
lin64=$root/build/linux/OrvelAddInLin64.so
host_exe=$root/build/win32/tools/host/orvel-host.exe
vscale_exe=$root/build/win32/tools/vscale/orvel-vscale.exe
host64_exe=$root/build/win64/tools/host/orvel-host.exe
only=
usage="usage: $0 [--out DIR] [--only component|tools] [--win32 DLL] [--win64 DLL] [--lin64 SO] [--host-exe EXE] [--vscale-exe EXE] [--host64-exe EXE]"

while [ $# -gt 0 ]; do
    case $1 in
        --out) out=$2 ;;
        --win32) win32=$2 ;;
        --win64) win64=$2 ;;
        --lin64) lin64=$2 ;;
        --host-exe) host_exe=$2 ;;
        --vscale-exe) vscale_exe=$2 ;;
        --host64-exe) host64_exe=$2 ;;
        --only) only=$2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift 2
done
case $only in
    ''|component|tools) ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

# Absolute, since the packing below runs in the staging folders.
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
win32=$(abs "$win32") win64=$(abs "$win64") lin64=$(abs "$lin64")
host_exe=$(abs "$host_exe") vscale_exe=$(abs "$vscale_exe") host64_exe=$(abs "$host64_exe")

need=("$win32" "$win64")
[ "$only" = tools ] || need+=("$lin64")
[ "$only" = component ] || need+=("$host_exe" "$vscale_exe" "$host64_exe")
for f in "${need[@]}"; do
    [ -f "$f" ] || { echo "package: missing $f (build it first: make all)" >&2; exit 1; }
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Fixed times, modes and order and no extra attributes: the same inputs give
# the same zip.
pack() {  # pack ZIP DIR FILE...
    local zipfile=$1 dir=$2
    shift 2
    (cd "$dir" && chmod 644 "$@" && touch -d '2000-01-01 00:00:00Z' "$@")
    rm -f "$zipfile"
    if command -v zip >/dev/null; then
        (cd "$dir" && TZ=UTC zip -q -X -9 "$zipfile" "$@")
    else
        (cd "$dir" && TZ=UTC python3 -m zipfile -c "$zipfile" "$@")
    fi
    (cd "$dir" && sha256sum "$@") >> "$stage/sums"
    (cd "$(dirname "$zipfile")" && sha256sum "$(basename "$zipfile")") >> "$stage/sums"
    echo "package: $zipfile"
}

if [ "$only" != tools ]; then
mkdir "$stage/component"
cd "$stage/component"
cp "$win32" OrvelAddInWin32.dll
cp "$win64" OrvelAddInWin64.dll
cp "$lin64" OrvelAddInLin64.so
cat > MANIFEST.XML <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<bundle xmlns="http://v8.1c.ru/8.2/addin/bundle">
  <component os="Windows" arch="i386" type="native" path="OrvelAddInWin32.dll"/>
  <component os="Windows" arch="x86_64" type="native" path="OrvelAddInWin64.dll"/>
  <component os="Linux" arch="x86_64" type="native" path="OrvelAddInLin64.so"/>
</bundle>
XML
pack "$out/OrvelAddIn.zip" "$stage/component" MANIFEST.XML OrvelAddInWin32.dll OrvelAddInWin64.dll \
    OrvelAddInLin64.so
fi

if [ "$only" != component ]; then
mkdir "$stage/tools"
cd "$stage/tools"
cp "$host_exe" orvel-host.exe
cp "$vscale_exe" orvel-vscale.exe
cp "$win32" OrvelAddInWin32.dll
cp "$host64_exe" orvel-host64.exe
cp "$win64" OrvelAddInWin64.dll
cp "$root/examples/goods.csv" goods.csv
cp "$root/examples/store-settings.txt" store-settings.txt
# Notepad shows it right with a BOM and CRLF line ends.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$root/tools/package/READ-ME.txt"; } > READ-ME.txt
pack "$out/OrvelTools-win.zip" "$stage/tools" READ-ME.txt orvel-host.exe orvel-vscale.exe \
    OrvelAddInWin32.dll orvel-host64.exe OrvelAddInWin64.dll goods.csv store-settings.txt
fi

# Each name once (both zips hold the Windows libraries), sorted.
LC_ALL=C sort -k2 -u "$stage/sums" > "$out/SHA256SUMS"
echo "package: $out/SHA256SUMS"
