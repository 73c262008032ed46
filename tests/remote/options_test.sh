#!/usr/bin/env bash
# What huespot-remote refuses before it starts anything, and how it says
# so: bad options (2), a password file others may read (2, with the chmod
# that fixes it), --listen beyond loopback without a password file made
# beforehand (2, the file not made, the SSH tunnel named), a missing or
# failing part of the stack (1, named); and --show-password, --help,
# --version.
source "$(dirname "$0")/remote_lib.sh"

pw=$E2E_TMP/pw
printf 'longpassword\n' | vncpasswd -f >"$pw"
chmod 600 "$pw"

# STATUS TEXT CMD...: CMD exits with STATUS and says TEXT (runs of spaces
# and line ends count as one space), and leaves TMPDIR empty.
says() {
    local want=$1 text=$2 status=0 out
    shift 2
    mkdir -p "$E2E_TMP/run.tmp"
    out=$(TMPDIR="$E2E_TMP/run.tmp" "$@" 2>&1) || status=$?
    [ "$status" -eq "$want" ] || flunk "status $status, want $want: $out"
    tr -s ' \n' '  ' <<<"$out" | grep -qF -- "$text" || flunk "did not say '$text': $out"
    [ -z "$(ls -A "$E2E_TMP/run.tmp")" ] || flunk "left in TMPDIR: $(ls -A "$E2E_TMP/run.tmp")"
}
remote() { "$HUESPOT_REMOTE" --password-file "$pw" --port "$(free_port)" "$@" -- true; }

# -- the command line
while IFS='|' read -r name text args; do
    # shellcheck disable=SC2086
    check "usage: $name" says 2 "$text" remote $args
done <<'EOF'
port 0|--port takes 1..65535, not '0'|--port 0
port 65536|--port takes 1..65535, not '65536'|--port 65536
port not a number|--port takes 1..65535, not '80a'|--port 80a
geometry too small|--geometry takes WxH from 640x340 to 7680x4320, not '640x339'|--geometry 640x339
geometry not WxH|--geometry takes WxH|--geometry 800
listen not an address|--listen takes an address, not 'a;b'|--listen a;b
unknown option|unknown option '--bogus'|--bogus
EOF
check "usage: an option without its value" says 2 "--geometry needs a value" \
    "$HUESPOT_REMOTE" --password-file "$pw" --geometry
check "no HOME, no XDG_CONFIG_HOME: asks for --password-file" says 2 \
    "neither HOME nor XDG_CONFIG_HOME is set: give --password-file FILE" \
    env -u HOME -u XDG_CONFIG_HOME "$HUESPOT_REMOTE" -- true

# -- the password file
loose_file() { # MODE
    local file=$E2E_TMP/loose-$1
    cp "$pw" "$file"
    chmod "$1" "$file"
    says 2 "run chmod 600 $file" "$HUESPOT_REMOTE" --password-file "$file" --port "$(free_port)" -- true
    says 2 "run chmod 600 $file" "$HUESPOT_REMOTE" --password-file "$file" --show-password
}
for mode in 644 640 604 660 606; do
    check "a password file of mode $mode is refused, with the chmod" loose_file "$mode"
done
short_file() {
    printf 'abc' >"$E2E_TMP/short"
    chmod 600 "$E2E_TMP/short"
    says 2 "is not a VNC password file" "$HUESPOT_REMOTE" --password-file "$E2E_TMP/short" -- true
}
check "a password file under 8 bytes is refused" short_file

# Beyond loopback: refused without a password file, which is not made.
listen_refused() { # ADDR
    local file=$E2E_TMP/none/vnc-password
    says 2 "make the password file first" "$HUESPOT_REMOTE" --listen "$1" --password-file "$file" -- true
    says 2 "VNC's own encryption is weak; an SSH tunnel to 127.0.0.1 is the safe way" \
        "$HUESPOT_REMOTE" --listen "$1" --password-file "$file" -- true
    [ ! -e "$file" ] || flunk "$file was made"
}
for addr in 0.0.0.0 :: 192.168.7.2; do
    check "--listen $addr without a password file: refused" listen_refused "$addr"
done
# With one, it warns before it starts; Xvnc missing here stops it before
# anything listens.
path_without() { # TOOL: a PATH holding everything /usr/bin has but TOOL
    local dir=$E2E_TMP/path-without-$1
    [ -d "$dir" ] || { mkdir "$dir" && cp -s /usr/bin/* "$dir"/ 2>/dev/null; rm -f "$dir/$1"; }
    echo "$dir"
}
listen_warns() {
    says 1 "warning: listening on 0.0.0.0. VNC's own encryption is weak" \
        env PATH="$(path_without Xvnc)" "$HUESPOT_REMOTE" --listen 0.0.0.0 --password-file "$pw" -- true
}
check "--listen 0.0.0.0 with a password file: warned of the weak encryption" listen_warns
loopback_makes_file() {
    local file=$E2E_TMP/made/sub/vnc-password
    says 1 "made a VNC password file with a random password: $file" \
        env PATH="$(path_without Xvnc)" "$HUESPOT_REMOTE" --password-file "$file" -- true
    [ "$(stat -c %a "$file")" = 600 ] || flunk "mode $(stat -c %a "$file")"
    [ "$(stat -c %a "$E2E_TMP/made/sub")" = 700 ] || flunk "folder mode $(stat -c %a "$E2E_TMP/made/sub")"
    says 0 "" "$HUESPOT_REMOTE" --password-file "$file" --show-password
}
check "on loopback, a missing password file is made" loopback_makes_file

# -- the parts of the stack
while IFS='|' read -r tool text; do
    check "without $tool: status 1, named" says 1 "$text" \
        env PATH="$(path_without "$tool")" "$HUESPOT_REMOTE" --password-file "$pw" -- true
done <<'EOF'
Xvnc|Xvnc is missing (package tigervnc-standalone-server)
websockify|websockify is missing (package websockify)
xdotool|xdotool is missing (package xdotool)
EOF
check "without the noVNC page: status 1, named" says 1 \
    "the noVNC page is missing: no $E2E_TMP/nowhere/vnc.html (package novnc)" \
    env HUESPOT_REMOTE_NOVNC="$E2E_TMP/nowhere" "$HUESPOT_REMOTE" --password-file "$pw" -- true
failing() { # TOOL: a PATH in which TOOL says "TOOL: broken" and fails
    local dir=$E2E_TMP/failing-$1
    mkdir -p "$dir"
    printf '#!/bin/sh\necho "%s: broken" >&2\nexit 1\n' "$1" >"$dir/$1"
    chmod +x "$dir/$1"
    echo "$dir:$PATH"
}
check "an Xvnc that fails: status 1, with its last words" says 1 "Xvnc did not start: Xvnc: broken" \
    env PATH="$(failing Xvnc)" "$HUESPOT_REMOTE" --password-file "$pw" --port "$(free_port)" -- true
failing_vncpasswd() {
    local file=$E2E_TMP/unmade/vnc-password
    says 1 "could not write the password file $file" \
        env PATH="$(failing vncpasswd)" "$HUESPOT_REMOTE" --password-file "$file" -- true
    [ ! -e "$file" ] || flunk "a broken password file was left: $(stat -c %s "$file") bytes"
}
check "a vncpasswd that fails: status 1, and no half-made password file" failing_vncpasswd
port_taken() {
    local port holder
    port=$(free_port)
    /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen()
print("listening", flush=True); time.sleep(60)' "$port" >"$E2E_TMP/holder.out" &
    holder=$!
    within 10 grep -q listening "$E2E_TMP/holder.out"
    says 1 "websockify could not serve the page on 127.0.0.1:$port" \
        "$HUESPOT_REMOTE" --password-file "$pw" --port "$port" -- true
    kill "$holder"
}
check "a port already taken: status 1, websockify named" port_taken

# -- the address and the tunnel it prints, for the loopback addresses
announces() { # ADDR HOST TUNNEL_TO
    local port
    port=$(free_port)
    says 0 "open http://$2:$port/vnc.html?autoconnect=true&resize=scale" \
        "$HUESPOT_REMOTE" --listen "$1" --port "$port" --password-file "$pw" -- true
    says 0 "from your PC: ssh -L $port:$3:$port $(id -un)@$(hostname), then open http://127.0.0.1:$port/vnc.html?autoconnect=true&resize=scale" \
        "$HUESPOT_REMOTE" --listen "$1" --port "$port" --password-file "$pw" -- true
}
check "announced: 127.0.0.1" announces 127.0.0.1 127.0.0.1 127.0.0.1
check "announced: another loopback address" announces 127.0.0.2 127.0.0.2 127.0.0.2
check "announced: localhost" announces localhost localhost 127.0.0.1
if grep -qs . /proc/net/if_inet6; then
    check "announced: ::1, in brackets" announces ::1 '[::1]' '[::1]'
fi

# -- what it prints and exits with at once
check "--show-password: the stored password's first 8 characters" says 0 "longpass" \
    "$HUESPOT_REMOTE" --password-file "$pw" --show-password
show_exact() {
    [ "$("$HUESPOT_REMOTE" --password-file "$pw" --show-password)" = longpass ] ||
        flunk "printed '$("$HUESPOT_REMOTE" --password-file "$pw" --show-password)'"
}
check "--show-password prints the password alone" show_exact
check "--show-password without a file says how one is made" says 2 \
    "there is no password file $E2E_TMP/nothing yet" \
    "$HUESPOT_REMOTE" --password-file "$E2E_TMP/nothing" --show-password
help_complete() {
    local help option
    help=$("$HUESPOT_REMOTE" --help)
    for option in --port --listen --password-file --geometry --show-password --help --version \
        "vncpasswd FILE" "Exit status" 6080 127.0.0.1 "XDG_CONFIG_HOME"; do
        grep -qF -- "$option" <<<"$help" || flunk "--help does not mention $option"
    done
}
check "--help names every option, the defaults and the exit statuses" help_complete
check "--version: huespot-remote and the version" says 0 "huespot-remote $HUESPOT_VERSION" \
    "$HUESPOT_REMOTE" --version
checks_done
