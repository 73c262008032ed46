#!/usr/bin/env bash
# The package huespot-remote as a board's user meets it: apt finds its
# Depends; dpkg refuses it where they are missing and installs it where
# the machine's own packages satisfy them; each Depends is the package of a program the
# script runs and each program it runs outside the essential set is
# depended on; the installed program prints its version; the installed
# manual page opens with man; the installed systemd unit passes
# systemd-analyze verify, is enabled by nothing in the package and by the
# documented systemctl command, and leaves /dev to the tracker; dpkg
# --purge leaves nothing behind.
# usage: remote_package.sh CPACK BUILD_DIR WORK_DIR VERSION
set -euo pipefail
# shellcheck source=../support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
cpack=$1 build=$2 work=$3 version=$4
rm -rf "$work"
mkdir -p "$work"

logged "$work/cpack.log" "$cpack" -G DEB --config "$build/CPackConfig.cmake" \
    -B "$work/packages" -D CPACK_COMPONENTS_ALL=remote
deb=$work/packages/huespot-remote_${version}_all.deb
[ -f "$deb" ] || {
    echo "FAIL: cpack made no $(basename "$deb"):"
    ls "$work/packages"
    exit 1
}
unit=usr/lib/systemd/system/huespot-remote@.service
# The Depends field as a list of package names (no alternatives, no
# versions: they are what the machine has).
mapfile -t depends < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' |
    sed -E 's/^ +//; s/ *\(.*\)$//; /^$/d')

# new_root DIR: an empty dpkg database under DIR.
new_root() {
    mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates"
    touch "$1/var/lib/dpkg/status" "$1/var/lib/dpkg/available"
}
in_root() { dpkg --root="$1" --force-not-root "${@:2}"; }

# Without its dependencies dpkg leaves the package unconfigured and names
# each missing one.
without_dependencies() {
    local root=$work/empty-root out package
    new_root "$root"
    if out=$(in_root "$root" -i "$deb" 2>&1); then
        echo "dpkg -i succeeded in an empty database"
        return 1
    fi
    for package in "${depends[@]}"; do
        grep -qF "depends on $package; however" <<<"$out" || {
            echo "dpkg does not name $package as missing:"
            echo "$out"
            return 1
        }
    done
}
check "dpkg refuses huespot-remote without its Depends" without_dependencies

# apt, as the docs install it (`sudo apt install ./huespot-remote_…deb`),
# finds every dependency; simulated, it changes nothing on this machine
# (and waits for no other apt: /tmp/apt.lock is the machine's apt turn).
apt_would_install() {
    local out
    out=$(flock -w 300 /tmp/apt.lock apt-get --simulate install "$deb" 2>&1) || {
        echo "$out"
        return 1
    }
    grep -q '^Inst huespot-remote ' <<<"$out" || {
        echo "apt would not install huespot-remote:"
        echo "$out"
        return 1
    }
}
check "apt-get install of the .deb finds every dependency" apt_would_install

# The private database holds the machine's own records of the packages
# depended on, so that dpkg checks the Depends against what is installed.
root=$work/root
new_root "$root"
for package in "${depends[@]}"; do
    dpkg-query -s "$package" >>"$root/var/lib/dpkg/status" 2>/dev/null || {
        echo "FAIL: $package, which huespot-remote depends on, is not installed here" \
            "(scripts/install-deps installs it)"
        exit 1
    }
    echo >>"$root/var/lib/dpkg/status"
    touch "$root/var/lib/dpkg/info/$package.list"
done
logged "$work/dpkg-install.log" in_root "$root" -i "$deb"
[ -x "$root/usr/bin/huespot-remote" ] || {
    echo "FAIL: dpkg installed no usr/bin/huespot-remote from $(basename "$deb")"
    exit 1
}

check_that "dpkg-query says huespot-remote is installed" "$(cat "$work/dpkg-install.log")" \
    test "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' huespot-remote)" = \
    "install ok installed"

installed_version() {
    local got
    got=$("$root/usr/bin/huespot-remote" --version)
    [ "$got" = "huespot-remote $version" ] || {
        echo "--version printed '$got', not 'huespot-remote $version'"
        return 1
    }
}
check "the installed huespot-remote --version" installed_version

# What the script runs, besides the shell's builtins and the programs of
# Debian's essential and required packages, comes from its Depends (or
# is huespot, its Recommends, the command it runs when given none); and
# each Depends supplies something it runs or serves. The programs are the
# words in command position of the installed script, found on this
# machine's PATH; /usr/share/novnc is the page it serves.
package_of() { # package_of PATH: the package that holds the file
    local real path
    real=$(readlink -f "$1")
    # dpkg may know a program by its path before /usr was merged (/bin/ss).
    for path in "$1" "$real" "${1#/usr}" "${real#/usr}"; do
        dpkg-query -S "$path" 2>/dev/null | sed -n '1{s/: .*//;s/:.*//;p}' | grep . && return
    done
    return 0
}
base_package() { # essential or required: on every Debian system
    [ "$(dpkg-query -W -f='${Essential}' "$1" 2>/dev/null)" = yes ] ||
        [ "$(dpkg-query -W -f='${Priority}' "$1" 2>/dev/null)" = required ]
}
depends_are_what_it_runs() {
    local script=$root/usr/bin/huespot-remote word path package ok=0
    declare -A used=()
    while read -r word; do
        [ "$word" != huespot ] || continue
        case $(type -t "$word") in builtin | keyword) continue ;; esac
        path=$(type -P "$word") || continue
        package=$(package_of "$path")
        [ -n "$package" ] || continue
        base_package "$package" && continue
        used[$package]+=" $word"
    done < <("$(dirname "$0")/command_words.py" "$script")
    package=$(package_of /usr/share/novnc/vnc.html)
    used[${package:-novnc, which is not installed}]+=" (the page)"
    for package in "${!used[@]}"; do
        printf '%s\n' "${depends[@]}" | grep -qx "$package" || {
            echo "it runs${used[$package]} of $package, which it does not depend on"
            ok=1
        }
    done
    for package in "${depends[@]}"; do
        [ -n "${used[$package]:-}" ] || {
            echo "it depends on $package and runs nothing of it"
            ok=1
        }
    done
    return $ok
}
check "each Depends is what the script runs, and nothing it runs is missing" \
    depends_are_what_it_runs

recommends_huespot() {
    [ "$(dpkg-deb -f "$deb" Recommends)" = huespot ] || {
        echo "Recommends is '$(dpkg-deb -f "$deb" Recommends)', not huespot"
        return 1
    }
}
check "huespot-remote recommends the board package" recommends_huespot

# The manual page, as man finds it in the installed tree.
installed_page() {
    local text
    text=$(MANPATH=$root/usr/share/man MANWIDTH=100 man huespot-remote 2>&1) || {
        echo "man huespot-remote: $text"
        return 1
    }
    grep -qF 'sudo systemctl enable --now huespot-remote@USER' <<<"$text" || {
        echo "the installed page does not give the command that enables the unit"
        return 1
    }
}
check "man finds the installed huespot-remote(1)" installed_page

# systemd-analyze reads the installed unit, as an instance, with the
# installed program (ExecStart) and manual page (Documentation=). It sees
# a root of its own: the unit and the program over a copy of this
# machine's units, which the unit's default dependencies name.
vroot=$work/verify-root
mkdir -p "$vroot/usr/lib/systemd" "$vroot/usr/bin"
cp -a /usr/lib/systemd/system "$vroot/usr/lib/systemd/"
cp -a "$root/$unit" "$vroot/$unit"
cp -a "$root/usr/bin/huespot-remote" "$vroot/usr/bin/"
verified() {
    local out
    out=$(MANPATH=$root/usr/share/man systemd-analyze verify --root="$vroot" \
        huespot-remote@builder.service 2>&1) || {
        echo "$out"
        return 1
    }
    # It reports unknown keys and the like without failing.
    [ -z "$out" ] || {
        echo "$out"
        return 1
    }
}
check "systemd-analyze verify passes the installed unit" verified

# Its sandbox, as systemd rates it: "OK" (below 5 of 10) or better. A
# unit that lost its sandboxing options rates 9 and more.
sandboxed() {
    systemd-analyze security --offline=yes --root="$vroot" --threshold=49 \
        huespot-remote@builder.service >"$work/security.log" 2>&1 || {
        grep -E '^(✗|→)' "$work/security.log" || cat "$work/security.log"
        return 1
    }
}
check "systemd-analyze security rates the unit's sandbox OK" sandboxed

# Enabled by nothing the package does: no maintainer script that would,
# no link into a target's .wants, systemctl says disabled; the documented
# command enables it for the user.
not_enabled_by_package() {
    local control=$work/control script
    dpkg-deb -e "$deb" "$control" || return 1
    for script in preinst postinst prerm postrm; do
        [ ! -e "$control/$script" ] || {
            echo "the package has a $script:"
            cat "$control/$script"
            return 1
        }
    done
    if dpkg-deb -c "$deb" | grep -E '\./etc/|\.wants/|\.requires/'; then
        echo "the package holds the files above"
        return 1
    fi
    local state
    state=$(systemctl --root="$root" is-enabled huespot-remote@builder.service 2>&1) || true
    [ "$state" = disabled ] || {
        echo "systemctl is-enabled says '$state', not disabled"
        return 1
    }
}
check "installing huespot-remote enables no unit" not_enabled_by_package

# (check runs each step's status itself: set -e does not reach into it.)
enabled_by_documented_command() {
    local instance=huespot-remote@builder.service state
    local link=$root/etc/systemd/system/multi-user.target.wants/$instance
    systemctl --root="$root" enable "$instance" || return 1
    [ "$(readlink "$link")" = "/$unit" ] || {
        echo "no link $link to /$unit"
        return 1
    }
    state=$(systemctl --root="$root" is-enabled "$instance") || true
    [ "$state" = enabled ] || {
        echo "systemctl is-enabled says '$state' after enable"
        return 1
    }
    systemctl --root="$root" disable "$instance" || return 1
    [ ! -e "$link" ] || {
        echo "systemctl disable left $link"
        return 1
    }
}
check "systemctl enable huespot-remote@USER enables it for multi-user.target" \
    enabled_by_documented_command

# The tracker opens the camera and the UART in /dev: nothing in the unit
# may close it (ProtectClock= implies a DeviceAllow=, which shuts every
# other device out).
leaves_dev() {
    ! grep -E '^(PrivateDevices|DevicePolicy|DeviceAllow|ProtectClock)=' "$root/$unit"
}
check_that "the unit leaves the camera and the UART in /dev" \
    "the lines above close /dev to the tracker" leaves_dev

purged() {
    in_root "$root" --purge huespot-remote || return 1
    local left
    left=$(cd "$root" && find usr etc -mindepth 1 \( -type f -o -type l \) 2>/dev/null || true)
    [ -z "$left" ] || {
        echo "dpkg --purge left: $left"
        return 1
    }
}
check "dpkg --purge removes all of huespot-remote" purged

checks_done
