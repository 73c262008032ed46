#!/usr/bin/env bash
# The packages of one commit are the same bytes from two builds: this
# tree's, and a second tree configured from the same sources with the same
# options in another folder, built at another time. On a difference it
# names the packages and the files in them that differ.
# usage: reproducible.sh CPACK BUILD_DIR WORK_DIR SOURCE_DIR [CMAKE_ARG...]
set -euo pipefail
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
cpack=$1 build=$2 work=$3 source=$4
shift 4
rm -rf "$work"
mkdir -p "$work"

logged "$work/first.log" "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/first"
second=$work/second-tree
logged "$work/configure.log" cmake -S "$source" -B "$second" "$@" \
    -DHUESPOT_BUILD_TESTS=OFF -DHUESPOT_BUILD_BENCH=OFF
logged "$work/build.log" cmake --build "$second" -j 4
logged "$work/second.log" "$cpack" -G DEB --config "$second/CPackConfig.cmake" -B "$work/second"

list() { (cd "$1" && find . -maxdepth 1 -name '*.deb' -printf '%P\n' | sort); }
[ -n "$(list "$work/first")" ] || {
    echo "FAIL: the first build made no package"
    exit 1
}
[ "$(list "$work/first")" = "$(list "$work/second")" ] || {
    echo "FAIL: the two builds made different packages:"
    diff <(list "$work/first") <(list "$work/second") || true
    exit 1
}
status=0
while read -r deb; do
    if cmp -s "$work/first/$deb" "$work/second/$deb"; then
        echo "same bytes: $deb"
        continue
    fi
    status=1
    echo "FAIL: $deb differs between the two builds"
    for side in first second; do
        dpkg-deb -R "$work/$side/$deb" "$work/$side/${deb%.deb}"
    done
    diff -rq "$work/first/${deb%.deb}" "$work/second/${deb%.deb}" ||
        continue
    echo "  (the same files: the archive itself differs, its time stamps or order)"
done < <(list "$work/first")
exit $status
