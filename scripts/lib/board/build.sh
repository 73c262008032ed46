# shellcheck shell=bash
# What scripts/board-emulator runs: the armhf packages for the guest to
# install, linkpeer for the host.
#
#   board_build            brings the sysroot, the armhf build and its
#                          packages, and the native linkpeer up to date
#                          (not with --no-build)
#   board_guest_packages   checks the armhf packages in the armhf build
#                          tree's packages/; sets guest_debs and linkpeer;
#                          fails naming what is missing
board_build() {
    [ "$build" = yes ] || return 0
    "$root/scripts/install-deps"
    "$root/scripts/armhf-sysroot"
    [ -f "$armhf_bin/CMakeCache.txt" ] ||
        (cd "$root" && cmake --preset armhf >/dev/null)
    cmake --build "$armhf_bin" -j "$(nproc)"
    rm -rf "$armhf_bin/packages"
    (cd "$armhf_bin" && cpack -G DEB >cpack.log 2>&1) || {
        tail -n 20 "$armhf_bin/cpack.log" >&2
        fail "cpack could not make the armhf packages (log: $armhf_bin/cpack.log)"
    }
    if [ "$peer" = linkpeer ]; then
        [ -f "$host_bin/CMakeCache.txt" ] ||
            cmake -S "$root" -B "$host_bin" -DCMAKE_BUILD_TYPE=Release \
                -DHUESPOT_BUILD_TESTS=OFF -DHUESPOT_BUILD_BENCH=OFF >/dev/null
        cmake --build "$host_bin" -j "$(nproc)" --target linkpeer
    fi
}

board_guest_packages() {
    local name debs
    guest_debs=()
    for name in $BOARD_DEB_NAMES; do
        debs=("$armhf_bin/packages/${name}"_*_armhf.deb)
        [ -f "${debs[0]}" ] ||
            fail "no ${name}_*_armhf.deb in $armhf_bin/packages (cpack -G DEB in the armhf build, as scripts/test-armhf does)"
        [ ${#debs[@]} -eq 1 ] ||
            fail "more than one ${name}_*_armhf.deb in $armhf_bin/packages: ${debs[*]}"
        [ "$(dpkg-deb -f "${debs[0]}" Architecture 2>/dev/null)" = armhf ] ||
            fail "${debs[0]} is no armhf package"
        guest_debs+=("${debs[0]}")
    done
    linkpeer=$host_bin/peer/linkpeer
    [ "$peer" != linkpeer ] || [ -x "$linkpeer" ] ||
        fail "$linkpeer is missing (build it, or give --host-bin)"
}
