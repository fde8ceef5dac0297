#!/bin/sh
# Runs abi_host's locale mode with a Russian locale present: builds ru_RU
# (decimal comma) with localedef into WORKDIR and points LOCPATH at it.
#
#   run_locale.sh WORKDIR HOST LIBRARY
#
# Exit 77 (skipped) when localedef or its sources are missing.
set -u
work=$1
host=$2
lib=$3

if ! command -v localedef >/dev/null 2>&1; then
    echo "SKIP localedef is not installed (Debian package locales; tools/ensure-toolchains.sh installs it)"
    exit 77
fi
mkdir -p "$work/locales" || exit 1
if [ ! -e "$work/locales/ru_RU/LC_NUMERIC" ]; then
    # localedef warns (and exits 1) over details of the source that do not
    # matter here; what counts is whether the locale was written.
    localedef -c -i ru_RU -f UTF-8 "$work/locales/ru_RU" >"$work/localedef.out" 2>&1
    if [ ! -e "$work/locales/ru_RU/LC_NUMERIC" ]; then
        echo "SKIP localedef could not build ru_RU:"
        cat "$work/localedef.out"
        exit 77
    fi
fi
LOCPATH=$work/locales exec "$host" "$lib" --locale
