# shellcheck shell=bash
# Sourced by scripts/board-emulator: builds, once, what the emulated board
# boots from, and keeps it under $BOARD_CACHE:
#
#   apt/                  a private apt state for armhf (lists, downloads);
#                         its dpkg status is a copy of the sysroot's, so that
#                         apt fetches only what the sysroot lacks
#   kernel-VERSION/       the unpacked linux-image-VERSION package
#   kernel-version        VERSION, found through linux-image-armmp
#   initrd-KEY.img        static busybox, the disk, ext4 and camera modules,
#                         scripts/lib/board/initramfs-init as /init and the
#                         board's contract.sh beside it
#   root-KEY.img          ext4: the runtime part of the sysroot, xvfb,
#                         v4l-utils, xdotool, dpkg and busybox, the remote
#                         view's VNC server, web page and SSH server, with a
#                         dpkg database of all of its packages, so that the
#                         board installs the project's packages with dpkg
#   *.img.stamp           what each image was made from; KEY is its
#                         checksum, so a change of the recipe makes an image
#                         of a new name and never touches one that a run of
#                         an older recipe may be using. Images of another
#                         recipe unused for BOARD_IMAGE_DAYS days are
#                         removed.
#
# The sysroot itself is only read. Nothing on the host is installed.
#
#   board_prepare SYSROOT   sets BOARD_KERNEL, BOARD_DTB, BOARD_INITRD and
#                           BOARD_ROOT; returns 1 with a message on failure
#
# Needs contract.sh and scripts/lib/dpkg-db.sh sourced.

BOARD_DTB_NAME=vexpress-v2p-ca15-tc1.dtb
# Beyond the sysroot: the virtual display, the camera tool, key injection,
# and the package manager with the ldconfig it runs; what huespot-remote's
# package depends on (a VNC X server, its password tool, websockify, the
# noVNC page, ss and openssl) with the bash it is written in and the
# tools it runs that every Debian system has (Essential, so no package
# names them: env, mktemp, setpriv, hostname), and the SSH server its users
# reach it through.
BOARD_GUEST_PACKAGES=(xvfb v4l-utils xdotool dpkg libc-bin
    bash coreutils util-linux hostname
    tigervnc-standalone-server tigervnc-tools python3-websockify novnc iproute2 openssl
    dropbear-bin)
# The packages are unpacked, not configured: the links their maintainer
# scripts make with update-alternatives, made here (LINK:TARGET).
BOARD_ALTERNATIVES=(/usr/bin/Xvnc:Xtigervnc /usr/bin/vncpasswd:tigervncpasswd
    /usr/bin/vncconfig:tigervncconfig /usr/bin/vncserver:tigervncserver)
BOARD_IMAGE_DAYS=3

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

# board_image NAME RECIPE: sets BOARD_IMAGE to the image of NAME made from
# RECIPE, and returns 0 when it is there (its stamp touched: in use).
board_image() {
    BOARD_IMAGE=$BOARD_CACHE/$1-$(printf '%s' "$2" | cksum | cut -d ' ' -f 1).img
    board_stamp_is "$BOARD_IMAGE" "$2" || return 1
    touch "$BOARD_IMAGE.stamp"
}

# Images of NAME other than BOARD_IMAGE that no run has used for
# BOARD_IMAGE_DAYS days.
board_forget_images() {
    local stamp
    find "$BOARD_CACHE" -maxdepth 1 -name "$1-*.img.stamp" -mtime +"$BOARD_IMAGE_DAYS" |
        while read -r stamp; do
            [ "${stamp%.stamp}" = "$BOARD_IMAGE" ] || rm -f "${stamp%.stamp}" "$stamp"
        done
}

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
    local wanted=(virtio_mmio virtio_blk crc32c_generic ext4 vivid smsc911x) name
    for name in "${wanted[@]}"; do
        grep -E "(^|/)$name\.ko(\.[a-z]+)?:" "$dep" || {
            board_log "module $name is not in $BOARD_KERNEL_VERSION"
            return 1
        }
    done | tr -d ':' | tr ' ' '\n' | sed '/^$/d' | sort -u
}

board_initrd() {
    local init=$BOARD_SCRIPTS/initramfs-init contract=$BOARD_SCRIPTS/contract.sh
    local tree modules want
    want="kernel $BOARD_KERNEL_VERSION; busybox $(cksum <"$BOARD_BUSYBOX"); init $(cksum <"$init"); contract $(cksum <"$contract"); made by $(cksum <"${BASH_SOURCE[0]}")"
    if board_image initrd "$want"; then
        BOARD_INITRD=$BOARD_IMAGE
        return 0
    fi
    BOARD_INITRD=$BOARD_IMAGE
    board_log "making the initramfs"
    tree=${BOARD_INITRD%.img}.d
    modules=lib/modules/$BOARD_KERNEL_VERSION
    rm -rf "$tree"
    mkdir -p "$tree"/{bin,dev,proc,sys,newroot,"$modules"}
    cp "$BOARD_BUSYBOX" "$tree/bin/busybox"
    ln -s busybox "$tree/bin/sh"
    cp "$init" "$tree/init"
    chmod 755 "$tree/init"
    cp "$contract" "$tree/contract.sh"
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
    board_forget_images initrd
}

# What of the sysroot a running board has no use for: headers, static
# libraries, the compiler's own files, build metadata and documentation.
BOARD_ROOT_EXCLUDES=(
    ./usr/include ./usr/src ./usr/lib/gcc ./usr/share/doc ./usr/share/man
    ./usr/share/info ./usr/share/locale ./usr/share/lintian
    './usr/lib/*/cmake' './usr/lib/*/pkgconfig' ./usr/share/pkgconfig
    '*.a' './.huespot-sysroot*'
)

board_root() {
    local sysroot_stamp want staging size deb
    sysroot_stamp=$(head -n 1 "$BOARD_SYSROOT/.huespot-sysroot")
    want="sysroot $sysroot_stamp; packages ${BOARD_GUEST_PACKAGES[*]}; busybox $(cksum <"$BOARD_BUSYBOX"); contract $(cksum <"$BOARD_SCRIPTS/contract.sh"); database $(cksum <"$BOARD_SCRIPTS/../dpkg-db.sh"); made by $(cksum <"${BASH_SOURCE[0]}")"
    if board_image root "$want"; then
        BOARD_ROOT=$BOARD_IMAGE
        return 0
    fi
    BOARD_ROOT=$BOARD_IMAGE
    board_apt_update || return 1
    board_log "fetching ${BOARD_GUEST_PACKAGES[*]} with what the sysroot lacks"
    rm -f "$BOARD_CACHE"/apt/archives/*.deb
    board_apt_logged download-guest -y --download-only install \
        "${BOARD_GUEST_PACKAGES[@]}" || return 1
    board_log "making the root image"
    staging=${BOARD_ROOT%.img}.d
    rm -rf "$staging"
    mkdir -p "$staging"
    local excludes=() pattern
    for pattern in "${BOARD_ROOT_EXCLUDES[@]}"; do excludes+=("--exclude=$pattern"); done
    tar -C "$BOARD_SYSROOT" "${excludes[@]}" -cf - . | tar -C "$staging" -xf - ||
        return 1
    # The sysroot's database names each file under the sysroot: here they
    # are at the root.
    local admin=$staging/var/lib/dpkg
    sed -i "s|^$(printf '%s' "$BOARD_SYSROOT" | sed 's/[][\\.*^$|]/\\&/g')/|/|" \
        "$admin"/info/*.list
    mkdir -p "$BOARD_CACHE/apt/control"
    for deb in "$BOARD_CACHE"/apt/archives/*.deb; do
        dpkg-deb -x "$deb" "$staging" &&
            dpkg_db_register "$admin" "$deb" "" "$BOARD_CACHE/apt/control" || return 1
    done
    rm -rf "$BOARD_CACHE/apt/control"
    rm -rf "$staging"/usr/share/doc "$staging"/usr/share/man
    local link
    for link in "${BOARD_ALTERNATIVES[@]}"; do
        ln -sfn "${link#*:}" "$staging${link%%:*}" || return 1
    done
    board_compile_python "$staging"
    mkdir -p "$staging"/{dev,proc,sys,tmp,run,"${BOARD_JOB_MOUNT#/}",var/lib/xkb,var/log,bin}
    cp "$BOARD_BUSYBOX" "$staging/bin/busybox"
    # Xvfb runs xkbcomp through /bin/sh.
    [ -e "$staging/bin/sh" ] || ln -s busybox "$staging/bin/sh"
    size=$(du -sm "$staging" | cut -f 1)
    size=$((size + size / 4 + 64))
    mke2fs -q -F -t ext4 -L "$BOARD_ROOT_LABEL" -d "$staging" "$BOARD_ROOT.part" "${size}M" \
        >/dev/null || return 1
    mv "$BOARD_ROOT.part" "$BOARD_ROOT"
    rm -rf "$staging"
    echo "$want" >"$BOARD_ROOT.stamp"
    board_forget_images root
}

# The Python modules' byte code, as the packages' py3compile would make it
# on the board: Python's byte code is the same on every architecture, and
# without it each run compiles websockify and numpy again under
# emulation. Only with a host Python of the guest's version, else left to
# the board.
board_compile_python() {
    local guest host
    guest=$(readlink "$1/usr/bin/python3")
    host=$(/usr/bin/python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])' 2>/dev/null)
    [ -n "$guest" ] && [ "$guest" = "$host" ] || return 0
    /usr/bin/python3 -m compileall -q -j 4 -s "$1" -p / \
        "$1/usr/lib/python3/dist-packages" "$1/usr/lib/$guest" >/dev/null 2>&1 || true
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
