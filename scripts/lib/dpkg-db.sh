# shellcheck shell=bash
# A dpkg database for packages unpacked with dpkg-deb -x instead of
# installed: what dpkg-shlibdeps reads in the armhf sysroot, and what dpkg
# itself reads on the emulated board.
#
#   dpkg_db_init ADMIN            an empty database for armhf at ADMIN
#   dpkg_db_register ADMIN DEB PREFIX WORK
#                                 records DEB as installed: its control
#                                 fields in status, its shlibs and symbols,
#                                 its file list with each path under PREFIX
#                                 (empty for the root of the system that
#                                 ADMIN belongs to); WORK is a scratch folder
dpkg_db_init() {
    mkdir -p "$1/info" "$1/updates"
    printf 'armhf\n' >"$1/arch"
    printf '1\n' >"$1/info/format" # file lists named pkg:arch (multiarch)
    : >"$1/status"
}

dpkg_db_register() {
    local admin=$1 deb=$2 prefix=$3 ctl key f
    mkdir -p "$4"
    ctl=$4/$(basename "$deb" .deb)
    rm -rf "$ctl"
    dpkg-deb -e "$deb" "$ctl" || return 1
    key=$(sed -n 's/^Package: *//p' "$ctl/control")
    grep -qx 'Multi-Arch: same' "$ctl/control" &&
        key=$key:$(sed -n 's/^Architecture: *//p' "$ctl/control")
    for f in shlibs symbols; do
        [ ! -f "$ctl/$f" ] || cp "$ctl/$f" "$admin/info/$key.$f"
    done
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' \
        -e 's|/$||' -e '/^\/\?$/d' -e "s|^|$prefix|" >"$admin/info/$key.list" ||
        return 1
    {
        sed -n '/^Package:/p' "$ctl/control"
        echo "Status: install ok installed"
        sed '/^Package:/d' "$ctl/control"
        echo
    } >>"$admin/status"
}
