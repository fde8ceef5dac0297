#!/bin/bash
# Makes sure the cross toolchains and wine are here. As root it installs the
# missing Debian packages; as anyone else it says what to install.
set -euo pipefail

# libFuzzer's run-time, in the folder of whichever clang is installed; its
# Debian package carries clang's major version in its name.
fuzzer_missing() {
    command -v clang >/dev/null || return 1
    local dir
    dir=$(clang -print-runtime-dir)
    [ ! -e "$dir/libclang_rt.fuzzer-x86_64.a" ] && [ ! -e "$dir/libclang_rt.fuzzer.a" ]
}
fuzzer_package() { echo "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"; }

need=()
command -v i686-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-i686)
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine wine32:i386 wine64)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
command -v clang++ >/dev/null || need+=(clang)
if fuzzer_missing; then need+=("$(fuzzer_package)"); fi
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
# localedef builds the Russian locale of the SetLocale test.
command -v localedef >/dev/null || need+=(locales)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -e /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)

# The network-namespace test runs only as root and is skipped without these,
# so they are installed when root and not asked for otherwise.
optional=()
command -v nft >/dev/null || optional+=(nftables)
command -v ip >/dev/null || optional+=(iproute2)
[ "$(id -u)" = 0 ] && need+=("${optional[@]}")

[ ${#need[@]} -eq 0 ] && exit 0
mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)

if [ "$(id -u)" != 0 ]; then
    echo "Missing packages: ${need[*]}" >&2
    echo "Install them as root:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y ${need[*]}" >&2
    exit 1
fi

echo "Installing: ${need[*]}"
dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
# A clang installed just now tells only now which run-time it needs.
if fuzzer_missing; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$(fuzzer_package)"
fi
