#!/usr/bin/env bash
# Builds the whole project with HUESPOT_ARMV6 through the armhf toolchain and
# reads the build attributes of every object it compiled: each must be
# ARMv6, ARM state, with the hard-float calling convention.
# usage: armv6_objects.sh SOURCE_DIR WORK_DIR TOOLCHAIN_FILE READELF
set -euo pipefail
src=$1 work=$2 toolchain=$3 readelf=$4
sysroot=${HUESPOT_ARMHF_SYSROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/huespot/armhf-sysroot}
if [ ! -f "$sysroot/.huespot-sysroot" ]; then
    echo "skipped: no armhf sysroot at $sysroot (scripts/armhf-sysroot builds it)"
    exit 77
fi

rm -rf "$work"
cmake -S "$src" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DHUESPOT_ARMHF_SYSROOT="$sysroot" -DHUESPOT_ARMV6=ON \
    -DHUESPOT_BUILD_TESTS=OFF -DHUESPOT_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Release >"$work.log" 2>&1 || {
    cat "$work.log"
    exit 1
}
cmake --build "$work" -j 2 >>"$work.log" 2>&1 || {
    cat "$work.log"
    exit 1
}

mapfile -t objects < <(find "$work" -name '*.o' -path '*/CMakeFiles/*' | sort)
status=0
for need in '/serial/.*uartlink\.c\.o$' '/tracker/.*\.o$'; do
    printf '%s\n' "${objects[@]}" | grep -q "$need" || {
        echo "FAIL: no object matching $need was built"
        status=1
    }
done
for obj in "${objects[@]}"; do
    attrs=$("$readelf" -A "$obj")
    for tag in 'Tag_CPU_arch: v6' 'Tag_ARM_ISA_use: Yes' \
        'Tag_ABI_VFP_args: VFP registers'; do
        grep -qx " *$tag" <<<"$attrs" || {
            echo "FAIL: ${obj#"$work"/} lacks $tag:"
            echo "$attrs"
            status=1
        }
    done
done
[ $status -eq 0 ] && echo "${#objects[@]} objects are ARMv6 hard-float"
exit $status
