# shellcheck shell=bash
# Sourced by scripts/board-emulator: builds, once, what the emulated board
# boots from, and keeps it under $BOARD_CACHE:
#
#   apt/                  a private apt state for armhf (lists, downloads);
#                         its dpkg status is a copy of the sysroot's, so that
#                         apt fetches only what the sysroot lacks
#   kernel-VERSION/       the unpacked linux-image-VERSION package
#   kernel-version        VERSION, found through linux-image-armmp
#   initrd.img            static busybox, the disk, ext4 and camera modules
#                         and scripts/lib/board/initramfs-init as /init
#   root.img              ext4 (label huespot-root): the runtime part of the
#                         sysroot, xvfb, v4l-utils, xdotool and busybox
#   *.stamp               what each file was built from; a file whose stamp
#                         differs from what it would be built from now is
#                         built again
#
# The sysroot itself is only read. Nothing on the host is installed.
#
#   board_prepare SYSROOT   sets BOARD_KERNEL, BOARD_DTB, BOARD_INITRD and
#                           BOARD_ROOT; returns 1 with a message on failure

BOARD_DTB_NAME=vexpress-v2p-ca15-tc1.dtb
# Beyond the sysroot: the virtual display, the camera tool, key injection.
BOARD_GUEST_PACKAGES=(xvfb v4l-utils xdotool)

board_log() { echo "board-emulator: $*" >&2; }

board_apt() {
    local state=$BOARD_CACHE/apt
    apt-get -q \
        -o APT::Architecture=armhf \
        -o APT::Architectures=armhf \
        -o Dir::State="$state" \
        -o Dir::State::Lists="$state/lists" \
        -o Dir::State::status="$state/status" \
        -o Dir::Cache="$state" \
        -o Dir::Cache::archives="$state/archives" \
        -o Dir::Cache::pkgcache="" \
        -o Dir::Cache::srcpkgcache="" \
        -o APT::Install-Recommends=false \
        -o APT::Install-Suggests=false \
        -o APT::Sandbox::User=root \
        "$@"
}

# Runs apt with its output in a log, shown only when it fails.
board_apt_logged() {
    local log=$BOARD_CACHE/apt/$1.log
    shift
    DEBIAN_FRONTEND=noninteractive board_apt "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        board_log "apt-get $* failed"
        return 1
    }
}

# The package lists, read once per preparation that needs a download.
board_apt_update() {
    [ -n "${BOARD_APT_READY:-}" ] && return 0
    local state=$BOARD_CACHE/apt
    mkdir -p "$state"/lists/partial "$state"/archives/partial
    cp "$BOARD_SYSROOT/var/lib/dpkg/status" "$state/status"
    board_log "reading the armhf package lists"
    board_apt_logged update update || return 1
    BOARD_APT_READY=1
}

# The file of a downloaded package in the archive folder.
board_deb() {
    local debs=("$BOARD_CACHE"/apt/archives/"$1"_*_armhf.deb)
    [ -f "${debs[0]}" ] || {
        board_log "the download of $1 left no package file"
        return 1
    }
    echo "${debs[0]}"
}

board_stamp_is() { [ -f "$1.stamp" ] && [ "$(cat "$1.stamp")" = "$2" ]; }

# The kernel: the version the armmp metapackage names when it is fetched,
# kept while its unpacked package is complete (the archive drops older
# kernel versions, so an incomplete one is looked up again).
board_kernel() {
    local version_file=$BOARD_CACHE/kernel-version version dir
    version=$(cat "$version_file" 2>/dev/null || true)
    if [ -z "$version" ] ||
        ! board_stamp_is "$BOARD_CACHE/kernel-$version" "linux-image-$version"; then
        board_apt_update || return 1
        version=$(board_apt_depends linux-image-armmp | sed -n \
            's/^ *Depends: \(linux-image-[0-9][^ ]*-armmp\)$/\1/p' | head -n 1)
        version=${version#linux-image-}
        [ -n "$version" ] || {
            board_log "linux-image-armmp names no kernel package"
            return 1
        }
        echo "$version" >"$version_file"
    fi
    version=$(cat "$version_file")
    dir=$BOARD_CACHE/kernel-$version
    if ! board_stamp_is "$dir" "linux-image-$version"; then
        board_apt_update || return 1
        board_log "fetching linux-image-$version"
        (cd "$BOARD_CACHE/apt/archives" &&
            board_apt_logged download-kernel download "linux-image-$version") ||
            return 1
        rm -rf "$BOARD_CACHE"/kernel-[0-9]* # this version's and older ones
        mkdir -p "$dir"
        local deb
        deb=$(board_deb "linux-image-$version") || return 1
        dpkg-deb -x "$deb" "$dir" && rm -f "$deb" || return 1
        depmod -b "$dir" "$version" || return 1
        echo "linux-image-$version" >"$dir.stamp"
    fi
    BOARD_KERNEL_VERSION=$version
    BOARD_KERNEL_DIR=$dir
    BOARD_KERNEL=$dir/boot/vmlinuz-$version
    BOARD_DTB=$dir/usr/lib/linux-image-$version/$BOARD_DTB_NAME
    [ -f "$BOARD_KERNEL" ] && [ -f "$BOARD_DTB" ] || {
        board_log "linux-image-$version has no vmlinuz or $BOARD_DTB_NAME"
        return 1
    }
}

board_apt_depends() {
    local state=$BOARD_CACHE/apt
    apt-cache -o APT::Architecture=armhf -o APT::Architectures=armhf \
        -o Dir::State="$state" -o Dir::State::Lists="$state/lists" \
        -o Dir::State::status="$state/status" -o Dir::Cache="$state" \
        -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" \
        depends "$1"
}

# Static busybox, the shell and tools of the initramfs and the root image.
board_busybox() {
    BOARD_BUSYBOX=$BOARD_CACHE/busybox
    [ -x "$BOARD_BUSYBOX" ] && return 0
    board_apt_update || return 1
    (cd "$BOARD_CACHE/apt/archives" &&
        board_apt_logged download-busybox download busybox-static) || return 1
    local unpacked=$BOARD_CACHE/busybox.deb.d
    rm -rf "$unpacked"
    dpkg-deb -x "$(board_deb busybox-static)" "$unpacked" || return 1
    mv "$unpacked/bin/busybox" "$BOARD_BUSYBOX"
    rm -rf "$unpacked"
}

# The modules /init loads and everything modules.dep says they need.
board_module_closure() {
    local dep=$BOARD_KERNEL_DIR/lib/modules/$BOARD_KERNEL_VERSION/modules.dep
    local wanted=(virtio_mmio virtio_blk crc32c_generic ext4 vivid) name
    for name in "${wanted[@]}"; do
        grep -E "(^|/)$name\.ko(\.[a-z]+)?:" "$dep" || {
            board_log "module $name is not in $BOARD_KERNEL_VERSION"
            return 1
        }
    done | tr -d ':' | tr ' ' '\n' | sed '/^$/d' | sort -u
}

board_initrd() {
    local init=$BOARD_SCRIPTS/initramfs-init tree modules want
    want="kernel $BOARD_KERNEL_VERSION; busybox $(cksum <"$BOARD_BUSYBOX"); init $(cksum <"$init"); made by $(cksum <"${BASH_SOURCE[0]}")"
    BOARD_INITRD=$BOARD_CACHE/initrd.img
    board_stamp_is "$BOARD_INITRD" "$want" && return 0
    board_log "making the initramfs"
    tree=$BOARD_CACHE/initrd.d
    modules=lib/modules/$BOARD_KERNEL_VERSION
    rm -rf "$tree"
    mkdir -p "$tree"/{bin,dev,proc,sys,newroot,"$modules"}
    cp "$BOARD_BUSYBOX" "$tree/bin/busybox"
    ln -s busybox "$tree/bin/sh"
    cp "$init" "$tree/init"
    chmod 755 "$tree/init"
    local closure
    closure=$(board_module_closure) || return 1
    # shellcheck disable=SC2086 # one module path a word
    (cd "$BOARD_KERNEL_DIR/$modules" &&
        cp --parents $closure modules.order modules.builtin \
            modules.builtin.modinfo "$tree/$modules/") || return 1
    depmod -b "$tree" "$BOARD_KERNEL_VERSION" || return 1
    (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) \
        >"$BOARD_INITRD.part" || return 1
    mv "$BOARD_INITRD.part" "$BOARD_INITRD"
    rm -rf "$tree"
    echo "$want" >"$BOARD_INITRD.stamp"
}

# What of the sysroot a running board has no use for: headers, static
# libraries, the compiler's own files, build metadata and documentation.
BOARD_ROOT_EXCLUDES=(
    ./usr/include ./usr/src ./usr/lib/gcc ./usr/share/doc ./usr/share/man
    ./usr/share/info ./usr/share/locale ./usr/share/lintian ./var/lib/dpkg
    './usr/lib/*/cmake' './usr/lib/*/pkgconfig' ./usr/share/pkgconfig
    '*.a' './.huespot-sysroot*'
)

board_root() {
    local sysroot_stamp want staging size deb
    sysroot_stamp=$(head -n 1 "$BOARD_SYSROOT/.huespot-sysroot")
    want="sysroot $sysroot_stamp; packages ${BOARD_GUEST_PACKAGES[*]}; busybox $(cksum <"$BOARD_BUSYBOX"); made by $(cksum <"${BASH_SOURCE[0]}")"
    BOARD_ROOT=$BOARD_CACHE/root.img
    board_stamp_is "$BOARD_ROOT" "$want" && return 0
    board_apt_update || return 1
    board_log "fetching ${BOARD_GUEST_PACKAGES[*]} with what the sysroot lacks"
    rm -f "$BOARD_CACHE"/apt/archives/*.deb
    board_apt_logged download-guest -y --download-only install \
        "${BOARD_GUEST_PACKAGES[@]}" || return 1
    board_log "making the root image"
    staging=$BOARD_CACHE/root.d
    rm -rf "$staging"
    mkdir -p "$staging"
    local excludes=() pattern
    for pattern in "${BOARD_ROOT_EXCLUDES[@]}"; do excludes+=("--exclude=$pattern"); done
    tar -C "$BOARD_SYSROOT" "${excludes[@]}" -cf - . | tar -C "$staging" -xf - ||
        return 1
    for deb in "$BOARD_CACHE"/apt/archives/*.deb; do
        dpkg-deb -x "$deb" "$staging" || return 1
    done
    rm -rf "$staging"/usr/share/doc "$staging"/usr/share/man
    mkdir -p "$staging"/{dev,proc,sys,tmp,run,job,var/lib/xkb,bin}
    cp "$BOARD_BUSYBOX" "$staging/bin/busybox"
    # Xvfb runs xkbcomp through /bin/sh.
    [ -e "$staging/bin/sh" ] || ln -s busybox "$staging/bin/sh"
    size=$(du -sm "$staging" | cut -f 1)
    size=$((size + size / 4 + 64))
    rm -f "$BOARD_ROOT"
    mke2fs -q -F -t ext4 -L huespot-root -d "$staging" "$BOARD_ROOT" "${size}M" \
        >/dev/null || return 1
    rm -rf "$staging"
    echo "$want" >"$BOARD_ROOT.stamp"
}

board_prepare() {
    BOARD_SYSROOT=$1
    [ -f "$BOARD_SYSROOT/.huespot-sysroot" ] || {
        board_log "no armhf sysroot at $BOARD_SYSROOT (scripts/armhf-sysroot makes it)"
        return 1
    }
    mkdir -p "$BOARD_CACHE"
    board_kernel && board_busybox && board_initrd && board_root
}
