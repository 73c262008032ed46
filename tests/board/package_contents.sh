#!/usr/bin/env bash
# Builds the Debian package of a build tree with CPack and checks it: name,
# architecture, maintainer, the files a user gets, the architecture of the
# packaged program, and runtime dependencies that dpkg-shlibdeps found.
# usage: package_contents.sh CPACK BUILD_DIR WORK_DIR ARCH [PROGRAM...]
set -euo pipefail
cpack=$1 build=$2 work=$3 arch=$4
shift 4
programs=("$@")
rm -rf "$work"
mkdir -p "$work"

status=0
fail() {
    echo "FAIL: $*"
    status=1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
    >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
debs=("$work"/huespot_*_"$arch".deb)
[ -f "${debs[0]}" ] || {
    ls "$work"
    echo "FAIL: no huespot package for $arch"
    exit 1
}
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = huespot ] || fail "Package is $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" ||
    fail "Maintainer '$(field Maintainer)' is no 'Name <address>'"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the Description has no body"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/lib/libuartlink.a usr/include/uartlink.h \
    usr/lib/cmake/uartlink/uartlinkConfig.cmake usr/lib/pkgconfig/uartlink.pc \
    "${programs[@]/#/usr/bin/}"; do
    grep -qx "\./$file" <<<"$contents" || fail "$file is not in the package"
done

# What a program links against and in which versions is dpkg-shlibdeps'
# finding, for the package's architecture: each library with a minimum.
depends=$(field Depends)
echo "Depends: $depends"
runtime=(libc6 libstdc++6)
if printf '%s\n' "${programs[@]}" | grep -qx huespot; then
    runtime+=(libopencv-core406 libopencv-imgproc406 libopencv-features2d406
        libopencv-videoio406 libopencv-highgui406)
fi
mapfile -t entries <<<"${depends//, /$'\n'}"
for lib in "${runtime[@]}"; do
    found=
    for entry in "${entries[@]}"; do
        [[ $entry == "$lib (>= "*")" ]] && found=yes
    done
    [ -n "$found" ] || fail "Depends lacks $lib with a minimum version"
done

if [ ${#programs[@]} -gt 0 ]; then
    dpkg-deb -x "$deb" "$work/root"
    case $arch in
    armhf) machine='ARM, EABI5' ;;
    amd64) machine='x86-64' ;;
    *) machine=$arch ;;
    esac
    file -b "$work/root/usr/bin/${programs[0]}" | grep -q "$machine" ||
        fail "usr/bin/${programs[0]} is not built for $arch"
fi
exit $status
