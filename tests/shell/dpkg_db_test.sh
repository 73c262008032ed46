#!/usr/bin/env bash
# scripts/lib/dpkg-db.sh writes a dpkg database that dpkg itself reads:
# a package recorded from its .deb is installed to dpkg-query, with its
# files under the given prefix and its shared-library file, and a
# Multi-Arch: same package under its pkg:arch name.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/dpkg-db.sh"
. "$here/../support/checks.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/dpkg-db-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# make_deb NAME MULTIARCH: a small armhf package with a program and a
# shlibs file.
make_deb() {
    local tree=$tmp/$1.tree
    mkdir -p "$tree/DEBIAN" "$tree/usr/bin"
    printf '#!/bin/sh\n' >"$tree/usr/bin/$1"
    chmod 755 "$tree/usr/bin/$1"
    {
        echo "Package: $1"
        echo "Version: 1.2-3"
        echo "Architecture: armhf"
        [ -z "$2" ] || echo "Multi-Arch: $2"
        echo "Maintainer: Test <test@example.org>"
        echo "Description: a test package"
    } >"$tree/DEBIAN/control"
    echo "lib$1 1 $1 (>= 1.2)" >"$tree/DEBIAN/shlibs"
    dpkg-deb --root-owner-group -Zgzip --build "$tree" "$tmp/$1.deb" >/dev/null
}
make_deb tool ''
make_deb libtool same
admin=$tmp/admin
dpkg_db_init "$admin"
dpkg_db_register "$admin" "$tmp/tool.deb" /sysroot "$tmp/control"
dpkg_db_register "$admin" "$tmp/libtool.deb" "" "$tmp/control"
query() { dpkg-query --admindir="$admin" "$@"; }

check_that "the package is installed" "status: $(query -W -f='${Status}' tool 2>&1)" \
    [ "$(query -W -f='${Status} ${Version} ${Architecture}' tool 2>&1)" = "install ok installed 1.2-3 armhf" ]
# dpkg-query on this host names a package of another architecture with it.
check_that "its files are listed under the prefix" "list: $(query -L tool 2>&1 | tr '\n' ' ')" \
    eval '[ "$(query -S /sysroot/usr/bin/tool 2>&1)" = "tool:armhf: /sysroot/usr/bin/tool" ]'
check_that "its shlibs are kept" "info: $(ls "$admin/info")" \
    grep -qx 'libtool 1 tool (>= 1.2)' "$admin/info/tool.shlibs"
check_that "Multi-Arch: same goes under pkg:arch" "info: $(ls "$admin/info")" \
    [ -f "$admin/info/libtool:armhf.list" ]
check_that "with no prefix, files are at the root" "$(query -S /usr/bin/libtool 2>&1)" \
    eval '[ "$(query -S /usr/bin/libtool 2>&1)" = "libtool:armhf: /usr/bin/libtool" ]'
checks_done
