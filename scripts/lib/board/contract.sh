# shellcheck shell=sh
# What the emulated board's two sides agree on: scripts/board-emulator on
# the host and guest-job in the guest both source this file (the host from
# here, the guest from the job disk, with busybox sh), and nothing else
# names these files or markers.
#
# The disks, found by their labels: the root image, and the job disk with
# the job, its settings and the programs.
BOARD_ROOT_LABEL=huespot-root
BOARD_JOB_LABEL=huespot-job
BOARD_JOB_MOUNT=/job            # where the guest mounts the job disk
BOARD_JOB_CONF=job.conf         # PROGRAM=, SOURCE=, CAMERA=, STOP=, FRAMES=, LIMIT=
BOARD_JOB_SCRIPT=guest-job
BOARD_CONTRACT=contract.sh
BOARD_JOB_OUT=out               # the guest's results, on the job disk
BOARD_JOB_DEBS=debs             # the armhf packages the guest installs
BOARD_JOB_REMOTE=remote         # huespot-remote's run: the VNC password
                                # file (as in --out) and the SSH server's
BOARD_AUTHORIZED_KEYS=authorized_keys     # one client key
BOARD_SSH_HOST_KEY=ssh_host_ed25519_key   # and host key (OpenSSH format)
# huespot-remote: the kernel command line's word that gives the board its
# network, the guest's own address on it (qemu's user network), its SSH
# server's port, the port of the page (on the guest's loopback only) and
# the packages the guest installs with dpkg beside the armhf ones.
BOARD_NET_ARG=huespot.network
BOARD_GUEST_ADDR=10.0.2.15/24
BOARD_SSH_PORT=22
BOARD_REMOTE_PORT=6080
BOARD_REMOTE_DEB_NAMES="huespot-remote"
# The packages installed from there, and the programs they install.
BOARD_DEB_NAMES="huespot huespot-tools"
BOARD_PROGRAM_DIR=/usr/bin

# What the guest leaves in the job disk's out/ and the host copies to --out.
BOARD_TRACKER_LOG=tracker.log   # the program's standard output
BOARD_TRACKER_ERR=tracker.err   # and its standard error
BOARD_STTY=stty.txt             # stty -a of the line while the program holds it
BOARD_STTY_ERR=stty.err
BOARD_CAMERA=camera.txt         # the camera's settings, format and frame rate
BOARD_GUEST_LOG=guest.log       # the job's steps: "[UPTIME] STEP"
BOARD_STATUS=status             # the program's exit status
BOARD_STOPPED_BY=stopped-by     # what ended the program
BOARD_SCENE_LOG=scene.log       # huespot-scene's output (huespot-sim)
BOARD_TRUTH=truth.csv           # the scene's truth (huespot-sim)
BOARD_DPKG_LOG=dpkg.log         # dpkg -i of the project's packages
BOARD_PACKAGES=packages.txt     # dpkg -l of the guest after it
BOARD_LISTENERS=listeners.txt   # netstat -ltn while huespot-remote serves
BOARD_SSHD_LOG=sshd.log         # the SSH server's log (huespot-remote)
BOARD_GUEST_OUTPUTS="$BOARD_TRACKER_LOG $BOARD_TRACKER_ERR $BOARD_STTY $BOARD_STTY_ERR $BOARD_CAMERA $BOARD_GUEST_LOG $BOARD_STATUS $BOARD_STOPPED_BY $BOARD_SCENE_LOG $BOARD_TRUTH $BOARD_DPKG_LOG $BOARD_PACKAGES $BOARD_LISTENERS $BOARD_SSHD_LOG"

# What the guest leaves there for the host to turn into windows.png, not
# copied.
BOARD_SCREEN=screen.xwd         # Xvfb's frame buffer
BOARD_WINDOWS=windows.txt       # the windows' geometry (xdotool --shell)
BOARD_GUEST_WORK="$BOARD_SCREEN $BOARD_WINDOWS"

# What the host itself writes to --out.
BOARD_CONSOLE=console.log       # the guest's console, ttyAMA0
BOARD_QEMU_ERR=qemu.err
BOARD_PEER_LOG=peer.log
BOARD_PEER_ERR=peer.err
BOARD_PEER_TX=peer.tx           # what an emulated peer sent
BOARD_SHOT=windows.png
BOARD_VNC_PASSWORD=vnc-password # huespot-remote's password file, mode 0600
BOARD_REMOTE_URL=remote-url     # the page through the tunnel, once it answers
BOARD_TUNNEL_ERR=tunnel.err     # ssh's messages
BOARD_SSH_CONFIG=ssh_config     # ssh -F FILE board: into the board while it runs
BOARD_HOST_OUTPUTS="$BOARD_CONSOLE $BOARD_QEMU_ERR $BOARD_PEER_LOG $BOARD_PEER_ERR $BOARD_PEER_TX $BOARD_SHOT $BOARD_VNC_PASSWORD $BOARD_REMOTE_URL $BOARD_TUNNEL_ERR $BOARD_SSH_CONFIG"

# Every file of --out: what a run removes first, so that none is stale.
BOARD_OUTPUTS="$BOARD_GUEST_OUTPUTS $BOARD_HOST_OUTPUTS"

# The job's console lines start so; the last is "guest-job: done status=N".
BOARD_LOG_PREFIX="guest-job:"
BOARD_DONE_MARKER="$BOARD_LOG_PREFIX done status="
# Steps of guest.log that the summary times by the guest's uptime.
BOARD_STEP_JOB="job:"
BOARD_STEP_STARTED="program printed Starting"
# The console line the host starts its tunnel on (huespot-remote).
BOARD_STEP_REMOTE="remote view ready"
