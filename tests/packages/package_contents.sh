#!/usr/bin/env bash
# Builds the Debian packages of a build tree with CPack and checks them as
# Debian would: lintian reports no error, no warning and no hardening tag
# of any level; each package has its name, architecture, maintainer,
# description, changelog, copyright and documentation; each installed file
# is in the one package it belongs to and none is left out, and every
# firmware image is in huespot-firmware; the programs are built for the
# architecture, stripped and hardened; the runtime dependencies are
# dpkg-shlibdeps' findings, none of OpenCV for the library's package; every
# name the library exports has its manual page; libuartlink-dev is
# Multi-Arch: same with nothing arch-specific outside /usr/lib/<triplet>;
# the autostart entry is valid; huespot-remote depends on no library and
# holds its systemd unit. The firmware's README names each of its
# files, and its sketch project, installed by dpkg, rebuilds the
# package's own Arduino images byte for byte with the README's command.
# usage: package_contents.sh CPACK BUILD_DIR WORK_DIR ARCH SOURCE_DIR NM
#                            READELF FIRMWARE(ON|OFF) REMOTE(ON|OFF) [PROGRAM...]
set -euo pipefail
cpack=$1 build=$2 work=$3 arch=$4 source=$5 nm=$6 readelf=$7 firmware=$8 remote=$9
shift 9
programs=("$@")
here=$(cd "$(dirname "$0")" && pwd)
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
packages=(huespot huespot-tools libuartlink-dev)
[ "$firmware" = ON ] && packages+=(huespot-firmware)
[ "$remote" = ON ] && packages+=(huespot-remote)
doc() { # doc PACKAGE FILE...: the package's documentation files
    local package=$1 file
    shift
    for file; do echo "usr/share/doc/$package/$file"; done
}
firmware_dir=usr/share/huespot-firmware
sketch_dir=$firmware_dir/arduino # the sketch project
sketch_files() {
    local file
    for file; do echo "$sketch_dir/$file"; done
}
declare -A expected=(
    [huespot]="usr/bin/huespot usr/share/huespot/huespot.desktop
        usr/share/man/man1/huespot.1.gz
        $(doc huespot first-day.md.gz using.md.gz wiring.md.gz)"
    [huespot-tools]="usr/bin/huespot-sim usr/bin/huespot-scene usr/bin/linkpeer
        usr/share/man/man1/huespot-sim.1.gz usr/share/man/man1/huespot-scene.1.gz
        usr/share/man/man1/linkpeer.1.gz
        $(doc huespot-tools README.md.gz using.md.gz wiring.md.gz)"
    [huespot-firmware]="$firmware_dir/PanFollower-atmega328p.hex
        $firmware_dir/Echo-atmega328p.hex $firmware_dir/peer-lm3s6965.hex
        $firmware_dir/peer-mps2-an385.hex $firmware_dir/HuespotPeer.zip
        $(sketch_files CMakeLists.txt HuespotArduino.cmake toolchain-avr.cmake
            HuespotPeer/library.properties HuespotPeer/src/HuespotPeer.h
            HuespotPeer/src/PanServo.h)
        $(doc huespot-firmware README.md.gz)"
    [huespot-remote]="usr/bin/huespot-remote usr/lib/systemd/system/huespot-remote@.service
        usr/share/man/man1/huespot-remote.1.gz $(doc huespot-remote README.md.gz)"
    [libuartlink-dev]="$(doc libuartlink-dev README.md.gz)
        usr/include/uartlink.h usr/lib/$triplet/libuartlink.a
        usr/lib/$triplet/cmake/uartlink/uartlinkConfig.cmake
        usr/lib/$triplet/cmake/uartlink/uartlinkConfigVersion.cmake
        usr/lib/$triplet/cmake/uartlink/uartlinkTargets.cmake
        usr/lib/$triplet/pkgconfig/uartlink.pc usr/share/man/man3/uartlink.3.gz"
)
# Files a package may hold beyond the list: the CMake package's per-build
# target files and the link pages (checked against the symbol table
# below), and in huespot-firmware whatever goes with the firmware.
declare -A also=(
    [huespot]='^$'
    [huespot-tools]='^$'
    [huespot-firmware]="^$firmware_dir/"
    [huespot-remote]='^$'
    [libuartlink-dev]="^(usr/lib/$triplet/cmake/uartlink/uartlinkTargets-[a-z]+\.cmake|usr/share/man/man3/sd_[a-z_]+\.3\.gz)$"
)
# What only huespot-firmware may hold: images for a peer's CPU and the
# Arduino library.
firmware_file='\.(hex|ihex|elf|bin|uf2)$|/HuespotPeer[^/]*$'


# Everything `cmake --install` puts into /usr must be in exactly one package.
DESTDIR=$work/staged cmake --install "$build" --prefix /usr >"$work/install.log"
(cd "$work/staged" && find . -type f -printf '%P\n' | sort) >"$work/installed"
: >"$work/packaged"

# What lintian finds, tags of every severity shown, errors and warnings
# failing, and any hardening tag: a program built without the flags
# Debian builds with.
lintian --display-info --fail-on error,warning "$work"/*.deb >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -E '^[EW]: ' "$work/lintian.log" || cat "$work/lintian.log")"
grep -E '^[EWIP]: ' "$work/lintian.log" || true
! grep -E '^[EWIP]: [^ ]+: hardening-' "$work/lintian.log" >"$work/hardening.log" ||
    fail "lintian finds programs without hardening: $(cat "$work/hardening.log")"
unexpected=$(find "$work" -maxdepth 1 -name '*.deb' -printf '%f\n' |
    grep -Ev "^($(IFS='|'; echo "${packages[*]}"))_" || true)
[ -z "$unexpected" ] || fail "packages nobody expects: $unexpected"

for package in "${packages[@]}"; do
    want_arch=$arch
    case $package in huespot-firmware | huespot-remote) want_arch=all ;; esac
    debs=("$work/${package}_"*"_$want_arch.deb")
    deb=${debs[0]}
    [ -f "$deb" ] || {
        fail "no $package package for $want_arch"
        continue
    }
    [ "$(field Architecture)" = "$want_arch" ] ||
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
        if [ "$package" != huespot-firmware ] && grep -Eq "$firmware_file" <<<"$file"; then
            fail "$package holds the firmware file $file: it belongs in huespot-firmware"
            continue
        fi
        if [[ $file == "usr/share/doc/$package/"* ]]; then
            # Documentation is compressed, as lintian wants, but for the
            # copyright file.
            [[ $file == *.gz || $file == */copyright ]] ||
                fail "$package: $file is not compressed"
            continue
        fi
        grep -Eq "${also[$package]}" <<<"$file" && continue
        fail "$package holds $file, which is not its own"
    done <"$work/$package.files"

    # The changelog's latest entry is this version.
    version=$(gzip -dc "$root/usr/share/doc/$package/changelog.gz" |
        dpkg-parsechangelog -l - -S Version)
    [ "$version" = "$(field Version)" ] ||
        fail "$package: the changelog is at $version, the package at $(field Version)"
    # The copyright file's licence is LICENSE's text.
    awk '/^$/ { body = 0; next }
         /^License: /{ body = ($0 ~ /^License: Expat$/) ? 1 : 0; if (seen) n = 1; seen = 1; next }
         n && body { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
        "$root/usr/share/doc/$package/copyright" >"$work/$package.licence"
    sed -n '/^Permission/,$p' "$source/LICENSE" | diff -u - "$work/$package.licence" ||
        fail "$package: the copyright file's licence is not LICENSE's"
    # The AVR images contain Debian's Arduino core and parts of avr-libc:
    # their licences, and where their sources are.
    if [ "$package" = huespot-firmware ]; then
        copyright=$root/usr/share/doc/$package/copyright
        for want in '^Files: usr/share/huespot-firmware/\*-atmega328p\.hex$' \
            '^License: LGPL-2\.1\+$' '^License: BSD-3-clause$' 'apt-get source arduino-core-avr'; do
            grep -Eq -- "$want" "$copyright" ||
                fail "$package: the copyright file lacks '$want'"
        done
        # The README says what each file and folder is, and gives the
        # command that builds a sketch.
        readme=$(gzip -dc "$root/usr/share/doc/$package/README.md.gz")
        while read -r entry; do
            grep -qF "\`$entry\`" <<<"$readme" ||
                fail "$package: README.md does not say what $entry is"
        done < <(cd "$root/$firmware_dir" && find . -mindepth 1 -maxdepth 1 \
            \( -type d -printf '%P/\n' -o -printf '%P\n' \))
        grep -qF "cmake -S /$sketch_dir -B build -DSKETCH=" <<<"$readme" ||
            fail "$package: README.md gives no command for a sketch of one's own"
    fi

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
        # Hardened as dpkg-buildflags asks: position-independent, relro
        # and bindnow, the stack protector and fortified calls in use.
        # (Read into variables first: grep -q ends a pipe early.)
        header=$("$readelf" -h "$file")
        segments=$("$readelf" -lW "$file")
        dynamic=$("$readelf" -dW "$file")
        symbols=$("$readelf" --dyn-syms -W "$file")
        grep -Eq 'Type: +DYN' <<<"$header" ||
            fail "usr/bin/$program is not position-independent"
        grep -q GNU_RELRO <<<"$segments" ||
            fail "usr/bin/$program has no relro segment"
        grep -Eq '\((FLAGS|FLAGS_1)\).*\b(BIND_NOW|NOW)\b' <<<"$dynamic" ||
            fail "usr/bin/$program is not linked with bindnow"
        grep -q ' __stack_chk_fail' <<<"$symbols" ||
            fail "usr/bin/$program calls no stack protector"
        grep -Eq ' __[a-z]+_chk(@|$)' <<<"$symbols" ||
            fail "usr/bin/$program calls no fortified function"
    done

    # What a program links against and in which versions is dpkg-shlibdeps'
    # finding, for the package's architecture: each library with a minimum.
    depends=$(field Depends)
    echo "$package Depends: $depends"
    if [ "$package" = huespot ] || [ "$package" = huespot-tools ]; then
        [ -n "$depends" ] ||
            fail "$package: no Depends: it would install where its libraries are missing"
    fi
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
    huespot-firmware)
        runtime=()
        [ -z "$depends" ] || fail "huespot-firmware depends on $depends"
        ;;
    huespot-remote)
        # A script: what it runs (packages.remote), never a library.
        runtime=()
        ! grep -Eq '(^|, )lib' <<<"$depends" ||
            fail "huespot-remote depends on a library: $depends"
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

# The library's package: a page for every name it exports, and, being
# Multi-Arch: same, nothing outside /usr/lib/<triplet> that differs
# between architectures.
dev=$work/root/libuartlink-dev
if [ -d "$dev" ]; then
    "$here/../man/exported_pages.sh" "$nm" "$dev/usr/lib/$triplet/libuartlink.a" \
        "$dev/usr/share/man" || fail "libuartlink-dev: exported names without a page"
    deb=$(ls "$work"/libuartlink-dev_*.deb)
    [ "$(field Multi-Arch)" = same ] ||
        fail "libuartlink-dev: Multi-Arch is '$(field Multi-Arch)', not 'same'"
    while read -r file; do
        [[ $file == "usr/lib/$triplet/"* ]] && continue
        kind=$(file -b -z "$dev/$file")
        named=$(zcat -f "$dev/$file" | grep -Fc "$triplet" || true)
        if grep -Eq 'ELF|ar archive' <<<"$kind" || [ "$named" != 0 ]; then
            fail "libuartlink-dev: $file differs between architectures ($kind)"
        fi
    done <"$work/libuartlink-dev.files"
fi

# The sketch project as dpkg installed it builds each of the library's
# examples, as the README says, into the package's own image, and writes
# nothing into the installed folder.
installed_sketches_rebuild_images() {
    local project=$dpkg_root/$sketch_dir example build
    (cd "$dpkg_root" && find usr | sort) >"$work/dpkg-files.before"
    for example in Echo PanFollower; do
        build=$work/sketch-$example
        if cmake -S "$project" -B "$build" \
            -DSKETCH="$project/HuespotPeer/examples/$example" >"$build.log" 2>&1 &&
            cmake --build "$build" >>"$build.log" 2>&1; then
            cmp "$build/$example-atmega328p.hex" \
                "$dpkg_root/$firmware_dir/$example-atmega328p.hex" ||
                fail "the installed sketch project builds $example unlike the package's image"
        else
            fail "the installed sketch project does not build $example: $(tail -20 "$build.log")"
        fi
    done
    (cd "$dpkg_root" && find usr | sort) | diff -u "$work/dpkg-files.before" - ||
        fail "building a sketch wrote into the installed $sketch_dir"
}

# dpkg installs the packages that depend on nothing (the library's, the
# firmware's) into an empty package database, and removes them again.
dpkg_root=$work/dpkg-root
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
touch "$dpkg_root/var/lib/dpkg/status" "$dpkg_root/var/lib/dpkg/available"
[ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --root="$dpkg_root" --add-architecture "$arch"
standalone=("$work"/libuartlink-dev_*.deb) installed=("libuartlink-dev:$arch")
if [ "$firmware" = ON ]; then
    standalone+=("$work"/huespot-firmware_*_all.deb)
    installed+=(huespot-firmware)
fi
if dpkg --root="$dpkg_root" --force-not-root -i "${standalone[@]}" >"$work/dpkg.log" 2>&1; then
    [ -f "$dpkg_root/usr/include/uartlink.h" ] ||
        fail "dpkg -i libuartlink-dev installed no uartlink.h"
    [ "$firmware" = ON ] && installed_sketches_rebuild_images
    dpkg --root="$dpkg_root" --force-not-root --purge "${installed[@]}" \
        >>"$work/dpkg.log" 2>&1 ||
        fail "dpkg --purge: $(cat "$work/dpkg.log")"
else
    fail "dpkg -i ${standalone[*]##*/}: $(cat "$work/dpkg.log")"
fi

# The autostart entry: valid, and inert once huespot is gone.
entry=$work/root/huespot/usr/share/huespot/huespot.desktop
if [ -f "$entry" ]; then
    if ! desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 ||
        [ -s "$work/desktop.log" ]; then
        fail "huespot.desktop: $(cat "$work/desktop.log")"
    fi
    grep -qx 'TryExec=huespot' "$entry" ||
        fail "huespot.desktop has no TryExec=huespot: a copy would outlive the package"
fi

sort "$work/packaged" | uniq -d | while read -r file; do
    echo "FAIL: $file is in more than one package"
done | grep . && status=1
sort -u "$work/packaged" | comm -23 "$work/installed" - | while read -r file; do
    echo "FAIL: $file is installed but in no package"
done | grep . && status=1
exit $status
