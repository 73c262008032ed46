# shellcheck shell=bash
# huespot-remote on the board, reached as its users reach it: the board's
# own network interface on qemu's user network (the guest cannot open a
# connection out of it), its SSH server's port forwarded to the host's
# loopback only, and an SSH tunnel from the host to the page, which the
# guest serves on its own loopback only.
#
#   board_net_args        sets board_nic and board_append_net: qemu's -nic
#                         and the kernel command line's word for the
#                         network (-nic none and nothing without
#                         huespot-remote); picks the forwarded port
#   board_remote_job DIR  the run's secrets, made here and put into the job
#                         folder DIR: a throwaway SSH key pair for the
#                         tunnel (the guest accepts only it), the guest's
#                         SSH host key (the tunnel accepts only it) and the
#                         VNC password file (mode 0600, also in --out)
#   board_remote_tunnel   once the guest says its page is up: the tunnel
#                         to it on remote_port, and the page's address in
#                         --out with an ssh_config for "ssh -F FILE board"
#                         (the same key, while the run lasts); fails when
#                         either does not come up
#   board_remote_summary  the summary's lines for huespot-remote

# A TCP port of the host's loopback that nothing listens on now.
board_free_port() {
    /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

board_net_args() {
    board_nic=(-nic none) board_append_net=''
    [ "$program" = huespot-remote ] || return 0
    ssh_port=$(board_free_port) || fail "no free port on 127.0.0.1 for the board's SSH server"
    board_nic=(-nic "user,model=lan9118,restrict=on,hostfwd=tcp:127.0.0.1:$ssh_port-:$BOARD_SSH_PORT")
    board_append_net=" $BOARD_NET_ARG"
}

board_remote_job() {
    [ "$program" = huespot-remote ] || return 0
    local dir=$1/$BOARD_JOB_REMOTE keys=$work/ssh password
    command -v ssh >/dev/null && command -v ssh-keygen >/dev/null ||
        fail "ssh and ssh-keygen are missing (scripts/install-deps installs openssh-client)"
    command -v vncpasswd >/dev/null ||
        fail "vncpasswd is missing (scripts/install-deps installs tigervnc-tools)"
    mkdir -p "$dir" "$keys"
    chmod 700 "$dir" "$keys"
    ssh-keygen -q -t ed25519 -N '' -C huespot-board-tunnel -f "$keys/id_ed25519" ||
        fail "ssh-keygen could not make the tunnel's key"
    ssh-keygen -q -t ed25519 -N '' -C huespot-board -f "$keys/host" ||
        fail "ssh-keygen could not make the board's host key"
    cp "$keys/id_ed25519.pub" "$dir/$BOARD_AUTHORIZED_KEYS"
    cp "$keys/host" "$dir/$BOARD_SSH_HOST_KEY"
    echo "[127.0.0.1]:$ssh_port $(cut -d ' ' -f 1,2 "$keys/host.pub")" >"$keys/known_hosts"
    # Eight random characters (all that VNC's authentication uses), never
    # written out in the clear: vncpasswd -f turns them into the file.
    password=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8)
    (umask 077 && printf '%s\n' "$password" | vncpasswd -f >"$out/$BOARD_VNC_PASSWORD") ||
        fail "vncpasswd -f could not write $out/$BOARD_VNC_PASSWORD"
    [ "$(stat -c %s "$out/$BOARD_VNC_PASSWORD")" -eq 8 ] ||
        fail "vncpasswd -f wrote no password file"
    cp -p "$out/$BOARD_VNC_PASSWORD" "$dir/$BOARD_VNC_PASSWORD"
    chmod 600 "$dir"/*
}

board_remote_up() { grep -q "^$BOARD_LOG_PREFIX .*] $BOARD_STEP_REMOTE" "$out/$BOARD_CONSOLE" 2>/dev/null; }
board_remote_up_or_done() { board_remote_up || board_job_done "$out/$BOARD_CONSOLE" || ended "$qemu_pid"; }
# The page's first line of HTTP through the tunnel is a 200.
board_page_answers() {
    timeout 10 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" &&
        printf "GET /vnc.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" >&3 &&
        head -n 1 <&3 | grep -q "^HTTP/1\.[01] 200 "' _ "$remote_port" 2>/dev/null
}
board_remote_tunnel() {
    [ "$program" = huespot-remote ] || return 0
    local keys=$work/ssh url
    # The page comes up after the boot, the packages and the X server. A
    # job that ends first is the supervisor's to report.
    within "$((limit + BOARD_BOOT_BUDGET))" board_remote_up_or_done ||
        fail "the guest's page did not come up (its console is in $out/$BOARD_CONSOLE)"
    board_remote_up || return 0
    : "${remote_port:=$(board_free_port)}"
    printf '%s\n' "Host board" "    HostName 127.0.0.1" "    Port $ssh_port" \
        "    User root" "    IdentityFile $keys/id_ed25519" "    IdentitiesOnly yes" \
        "    UserKnownHostsFile $keys/known_hosts" "    StrictHostKeyChecking yes" \
        "    BatchMode yes" "    ConnectTimeout 60" >"$out/$BOARD_SSH_CONFIG"
    spawn ssh -F "$out/$BOARD_SSH_CONFIG" -N -T -o ExitOnForwardFailure=yes \
        -o ServerAliveInterval=10 \
        -L "127.0.0.1:$remote_port:127.0.0.1:$BOARD_REMOTE_PORT" board \
        2>"$out/$BOARD_TUNNEL_ERR"
    tunnel_pid=$!
    within 120 board_page_answers || {
        alive "$tunnel_pid" || fail "the SSH tunnel ended: $(tail -n 3 "$out/$BOARD_TUNNEL_ERR")"
        fail "the page does not answer through the tunnel on 127.0.0.1:$remote_port"
    }
    url="http://127.0.0.1:$remote_port/vnc.html?autoconnect=true&resize=scale"
    echo "$url" >"$out/$BOARD_REMOTE_URL"
    echo "board-emulator: the board's page, through an SSH tunnel: $url" >&2
    echo "board-emulator: its VNC password file: $out/$BOARD_VNC_PASSWORD (huespot-remote --show-password --password-file FILE shows it)" >&2
}

board_remote_summary() {
    [ "$program" = huespot-remote ] || return 0
    echo "  page through the tunnel:            $(cat "$out/$BOARD_REMOTE_URL" 2>/dev/null)"
    echo "  listening in the guest (netstat):   $(awk '$6 == "LISTEN" { printf "%s ", $4 }' "$out/$BOARD_LISTENERS" 2>/dev/null)"
}
