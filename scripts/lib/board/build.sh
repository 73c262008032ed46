# shellcheck shell=bash
# What scripts/board-emulator runs: the packages for the guest to install
# (armhf, and huespot-remote's, which is for every architecture), linkpeer
# for the host.
#
#   board_build            brings the sysroot, the armhf build and its
#                          packages, the native linkpeer and (for
#                          huespot-remote) the native packages up to date
#                          (not with --no-build)
#   board_guest_packages   checks the packages in the armhf build tree's
#                          packages/ (huespot-remote's in the native one's);
#                          sets guest_debs and linkpeer; fails naming what
#                          is missing
# board_cpack DIR WHAT [COMPONENT]: DIR/packages made afresh by cpack, or
# only COMPONENT's package, made again beside the others.
board_cpack() {
    if [ $# -eq 2 ]; then
        rm -rf "$1/packages"
        (cd "$1" && cpack -G DEB >cpack.log 2>&1)
    else
        (cd "$1" && cpack -G DEB -D CPACK_COMPONENTS_ALL="$3" >cpack.log 2>&1)
    fi || {
        tail -n 20 "$1/cpack.log" >&2
        fail "cpack could not make the $2 packages (log: $1/cpack.log)"
    }
}

board_host_configure() {
    [ -f "$host_bin/CMakeCache.txt" ] ||
        cmake -S "$root" -B "$host_bin" -DCMAKE_BUILD_TYPE=Release \
            -DHUESPOT_BUILD_TESTS=OFF -DHUESPOT_BUILD_BENCH=OFF >/dev/null
}

board_build() {
    [ "$build" = yes ] || return 0
    "$root/scripts/install-deps"
    "$root/scripts/armhf-sysroot"
    [ -f "$armhf_bin/CMakeCache.txt" ] ||
        (cd "$root" && cmake --preset armhf >/dev/null)
    cmake --build "$armhf_bin" -j "$(nproc)"
    board_cpack "$armhf_bin" armhf
    if [ "$peer" = linkpeer ]; then
        board_host_configure
        cmake --build "$host_bin" -j "$(nproc)" --target linkpeer
    fi
    if [ "$program" = huespot-remote ]; then
        board_host_configure
        cmake --build "$host_bin" -j "$(nproc)"
        board_cpack "$host_bin" huespot-remote remote
    fi
}

# board_deb_in DIR NAME ARCH: the one NAME_*_ARCH.deb in DIR; fails
# naming what is missing.
board_deb_in() {
    local debs=("$1/$2"_*_"$3".deb)
    [ -f "${debs[0]}" ] ||
        fail "no $2_*_$3.deb in $1 (cpack -G DEB in that build tree makes it)"
    [ ${#debs[@]} -eq 1 ] || fail "more than one $2_*_$3.deb in $1: ${debs[*]}"
    [ "$(dpkg-deb -f "${debs[0]}" Architecture 2>/dev/null)" = "$3" ] ||
        fail "${debs[0]} is no $3 package"
    guest_debs+=("${debs[0]}")
}

board_guest_packages() {
    local name
    guest_debs=()
    for name in $BOARD_DEB_NAMES; do
        board_deb_in "$armhf_bin/packages" "$name" armhf
    done
    if [ "$program" = huespot-remote ]; then
        for name in $BOARD_REMOTE_DEB_NAMES; do
            board_deb_in "$host_bin/packages" "$name" all
        done
    fi
    linkpeer=$host_bin/peer/linkpeer
    [ "$peer" != linkpeer ] || [ -x "$linkpeer" ] ||
        fail "$linkpeer is missing (build it, or give --host-bin)"
}
