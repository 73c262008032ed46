#!/usr/bin/env bash
# Builds the Debian packages of a build tree with CPack and checks them as
# Debian would: lintian reports no error and no warning; each package has
# its name, architecture, maintainer, description, changelog and copyright;
# each installed file is in the one package it belongs to and none is left
# out; the programs are built for the architecture and stripped; and the
# runtime dependencies are dpkg-shlibdeps' findings, none of OpenCV for the
# library's package.
# usage: package_contents.sh CPACK BUILD_DIR WORK_DIR ARCH SOURCE_DIR [PROGRAM...]
set -euo pipefail
cpack=$1 build=$2 work=$3 arch=$4 source=$5
shift 5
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

field() { dpkg-deb -f "$deb" "$1"; }
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
declare -A expected=(
    [huespot]="usr/bin/huespot usr/share/huespot/huespot.desktop
        usr/share/man/man1/huespot.1.gz"
    [huespot-tools]="usr/bin/huespot-sim usr/bin/huespot-scene usr/bin/linkpeer
        usr/share/man/man1/huespot-sim.1.gz usr/share/man/man1/huespot-scene.1.gz
        usr/share/man/man1/linkpeer.1.gz"
    [libuartlink-dev]="usr/include/uartlink.h usr/lib/$triplet/libuartlink.a
        usr/lib/$triplet/cmake/uartlink/uartlinkConfig.cmake
        usr/lib/$triplet/cmake/uartlink/uartlinkConfigVersion.cmake
        usr/lib/$triplet/cmake/uartlink/uartlinkTargets.cmake
        usr/lib/$triplet/pkgconfig/uartlink.pc usr/share/man/man3/uartlink.3.gz"
)
# Files a package may hold beyond the list: the CMake package's per-build
# target files, and in huespot-tools whatever goes with the tools.
declare -A also=(
    [huespot]='^$'
    [huespot-tools]='^usr/share/huespot/'
    [libuartlink-dev]="^usr/lib/$triplet/cmake/uartlink/uartlinkTargets-[a-z]+\.cmake$"
)

# Everything `cmake --install` puts into /usr must be in exactly one package.
DESTDIR=$work/staged cmake --install "$build" --prefix /usr >"$work/install.log"
(cd "$work/staged" && find . -type f -printf '%P\n' | sort) >"$work/installed"
: >"$work/packaged"

# What lintian finds, tags of every severity shown, errors and warnings
# failing.
lintian --display-info --fail-on error,warning "$work"/*.deb >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -E '^[EW]: ' "$work/lintian.log" || cat "$work/lintian.log")"
grep -E '^[EWIP]: ' "$work/lintian.log" || true

for package in huespot huespot-tools libuartlink-dev; do
    debs=("$work/${package}_"*"_$arch.deb")
    deb=${debs[0]}
    [ -f "$deb" ] || {
        fail "no $package package for $arch"
        continue
    }
    [ "$(field Architecture)" = "$arch" ] ||
        fail "$package: Architecture is $(field Architecture)"
    grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" ||
        fail "$package: Maintainer '$(field Maintainer)' is no 'Name <address>'"
    [ "$(field Description | wc -l)" -gt 2 ] ||
        fail "$package: the Description has no body"

    root=$work/root/$package
    mkdir -p "$root"
    dpkg-deb -x "$deb" "$root"
    (cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/$package.files"
    cat "$work/$package.files" >>"$work/packaged"
    for file in ${expected[$package]} usr/share/doc/$package/changelog.gz \
        usr/share/doc/$package/copyright; do
        [ -f "$root/$file" ] || fail "$package: $file is not in the package"
    done
    while read -r file; do
        case " ${expected[$package]//$'\n'/ } " in *" $file "*) continue ;; esac
        [[ $file == "usr/share/doc/$package/"* ]] && continue
        grep -Eq "${also[$package]}" <<<"$file" && continue
        fail "$package holds $file, which is not its own"
    done <"$work/$package.files"

    # The changelog's latest entry is this version.
    version=$(gzip -dc "$root/usr/share/doc/$package/changelog.gz" |
        dpkg-parsechangelog -l - -S Version)
    [ "$version" = "$(field Version)" ] ||
        fail "$package: the changelog is at $version, the package at $(field Version)"
    # The copyright file's licence is LICENSE's text.
    awk '/^License: /{ body = ($0 ~ /^License: Expat$/) ? 1 : 0; if (seen) n = 1; seen = 1; next }
         n && body { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
        "$root/usr/share/doc/$package/copyright" >"$work/$package.licence"
    sed -n '/^Permission/,$p' "$source/LICENSE" | diff -u - "$work/$package.licence" ||
        fail "$package: the copyright file's licence is not LICENSE's"

    # The programs: built for the architecture and stripped.
    for program in "${programs[@]}"; do
        file=$root/usr/bin/$program
        [ -f "$file" ] || continue
        case $arch in
        armhf) machine='ARM, EABI5' ;;
        amd64) machine='x86-64' ;;
        *) machine=$arch ;;
        esac
        description=$(file -b "$file")
        grep -q "$machine" <<<"$description" ||
            fail "usr/bin/$program is not built for $arch: $description"
        grep -q ', stripped' <<<"$description" ||
            fail "usr/bin/$program is not stripped: $description"
    done

    # What a program links against and in which versions is dpkg-shlibdeps'
    # finding, for the package's architecture: each library with a minimum.
    depends=$(field Depends)
    echo "$package Depends: $depends"
    case $package in
    huespot) runtime=(libc6 libstdc++6 libopencv-core406 libopencv-imgproc406
        libopencv-features2d406 libopencv-videoio406 libopencv-highgui406) ;;
    huespot-tools) runtime=(libc6 libstdc++6 libopencv-core406
        libopencv-imgcodecs406 libopencv-videoio406 libopencv-highgui406) ;;
    libuartlink-dev)
        runtime=()
        ! grep -q opencv <<<"$depends" ||
            fail "libuartlink-dev depends on OpenCV: $depends"
        ;;
    esac
    mapfile -t entries <<<"${depends//, /$'\n'}"
    for lib in "${runtime[@]}"; do
        found=
        for entry in "${entries[@]}"; do
            [[ $entry == "$lib (>= "*")" ]] && found=yes
        done
        [ -n "$found" ] || fail "$package: Depends lacks $lib with a minimum version"
    done
done

sort "$work/packaged" | uniq -d | while read -r file; do
    echo "FAIL: $file is in more than one package"
done | grep . && status=1
sort -u "$work/packaged" | comm -23 "$work/installed" - | while read -r file; do
    echo "FAIL: $file is installed but in no package"
done | grep . && status=1
exit $status
