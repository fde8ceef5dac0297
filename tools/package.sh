#!/bin/bash
# Packs the three libraries and MANIFEST.XML into one zip that the platform
# attaches as a component: the libraries at the zip's root, the manifest
# naming each with its OS and architecture.
#
#   tools/package.sh [--out DIR] [--win32 DLL] [--win64 DLL] [--lin64 SO]
#
# Defaults: the libraries of build/win32, build/win64 and build/linux, and
# DIR = build/package; the result is DIR/OrvelAddIn.zip.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/package
win32=$root/build/win32/OrvelAddInWin32.dll
win64=$root/build/win64/OrvelAddInWin64.dll
lin64=$root/build/linux/OrvelAddInLin64.so

while [ $# -gt 0 ]; do
    case $1 in
        --out) out=$2 ;;
        --win32) win32=$2 ;;
        --win64) win64=$2 ;;
        --lin64) lin64=$2 ;;
        *) echo "usage: $0 [--out DIR] [--win32 DLL] [--win64 DLL] [--lin64 SO]" >&2; exit 2 ;;
    esac
    shift 2
done

for f in "$win32" "$win64" "$lin64"; do
    [ -f "$f" ] || { echo "package: missing $f (build it first: make all)" >&2; exit 1; }
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cp "$win32" "$stage/OrvelAddInWin32.dll"
cp "$win64" "$stage/OrvelAddInWin64.dll"
cp "$lin64" "$stage/OrvelAddInLin64.so"
cat > "$stage/MANIFEST.XML" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<bundle xmlns="http://v8.1c.ru/8.2/addin/bundle">
  <component os="Windows" arch="i386" type="native" path="OrvelAddInWin32.dll"/>
  <component os="Windows" arch="x86_64" type="native" path="OrvelAddInWin64.dll"/>
  <component os="Linux" arch="x86_64" type="native" path="OrvelAddInLin64.so"/>
</bundle>
XML

# Fixed times and no extra attributes: the same libraries give the same zip.
files=(MANIFEST.XML OrvelAddInWin32.dll OrvelAddInWin64.dll OrvelAddInLin64.so)
(cd "$stage" && touch -d '2000-01-01 00:00:00Z' "${files[@]}")
zipfile=$out/OrvelAddIn.zip
rm -f "$zipfile"
if command -v zip >/dev/null; then
    (cd "$stage" && TZ=UTC zip -q -X -9 "$zipfile" "${files[@]}")
else
    (cd "$stage" && TZ=UTC python3 -m zipfile -c "$zipfile" "${files[@]}")
fi
echo "package: $zipfile"
