#!/bin/sh
# skip_unless_built.sh FILE... -- COMMAND [ARG...]
# Runs COMMAND when every FILE exists; otherwise says which is missing and
# exits 77, which CTest counts as skipped (a build without the Windows
# targets still runs everything else).
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    if [ ! -e "$1" ]; then
        echo "skipped: $1 is not built (make win32 win64 builds it)"
        exit 77
    fi
    shift
done
[ "$1" = "--" ] && shift
exec "$@"
