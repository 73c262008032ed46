#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and builds the C client of
# client/ against the installed uartlink twice: as a CMake project with
# find_package(uartlink), and with a compiler command line from
# `pkg-config --cflags --libs uartlink`. Both clients are run.
# usage: install_client.sh BUILD_DIR WORK_DIR CLIENT_DIR [TOOLCHAIN_FILE]
# Environment: CC; CFLAGS and LDFLAGS (the sanitizer build's flags);
# PROGRAMS, the programs expected in bin; LIBDIR, the library's folder
# below the prefix (lib); for a cross-build SYSROOT and
# EMULATOR, the command that runs the client.
set -euo pipefail
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
build=$1 work=$2 client=$3 toolchain=${4:-}
prefix=$work/prefix
libdir=${LIBDIR:-lib}
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*"
    exit 1
}
run() { ${EMULATOR:-} "$@"; }

logged "$work/install.log" cmake --install "$build" --prefix "$prefix"
for file in "$libdir/libuartlink.a" include/uartlink.h \
    "$libdir/pkgconfig/uartlink.pc" "$libdir/cmake/uartlink/uartlinkConfig.cmake" \
    "$libdir/cmake/uartlink/uartlinkConfigVersion.cmake"; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for program in ${PROGRAMS:-}; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

# find_package: the cross-build looks for packages only below its roots.
args=(-S "$client" -B "$work/cmake-client" -DCMAKE_BUILD_TYPE=Debug)
if [ -n "$toolchain" ]; then
    args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix"
        -DHUESPOT_ARMHF_SYSROOT="$SYSROOT")
else
    args+=(-DCMAKE_PREFIX_PATH="$prefix")
fi
logged "$work/cmake-client.log" cmake "${args[@]}"
grep -qx "uartlink_DIR:PATH=$prefix/$libdir/cmake/uartlink" \
    "$work/cmake-client/CMakeCache.txt" ||
    fail "find_package(uartlink) took another package than $prefix's"
logged "$work/cmake-client-build.log" cmake --build "$work/cmake-client"
run "$work/cmake-client/client" || fail "the CMake-built client failed"

# pkg-config, with nothing but the installed tree on its path.
flags=$(PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH='' \
    PKG_CONFIG_SYSROOT_DIR='' pkg-config --cflags --libs uartlink)
# shellcheck disable=SC2086 # the flags are words by design
"$CC" ${SYSROOT:+--sysroot="$SYSROOT"} ${CFLAGS:-} "$client/client.c" $flags \
    ${LDFLAGS:-} -o "$work/pc-client" || fail "cc $flags"
run "$work/pc-client" || fail "the pkg-config-built client failed"
