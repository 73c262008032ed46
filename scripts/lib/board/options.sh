# shellcheck shell=bash
# scripts/board-emulator's command line.
#
#   board_options ARGS...   sets program, source (camera or scene), camera
#                           (how huespot-sim names it), stop (q, unplug
#                           or stall), frames, peer, out, limit, build,
#                           armhf_bin, host_bin, remote_port (empty: a
#                           free one) and emulated_peer; dies
#                           (status 2) on a bad command line, fails (1) on
#                           an emulated peer that is not there
BOARD_USAGE="usage: scripts/board-emulator [--program huespot|huespot-sim|huespot-remote]
         [--camera 0|/dev/video0] [--unplug|--stall] [--frames N]
         [--peer linkpeer|uno|cortex-m3|mps2-an385] [--out DIR] [--limit S]
         [--remote-port PORT] [--no-build] [--armhf-bin DIR] [--host-bin DIR]"

board_needs_value() { [ "$2" -ge 2 ] || die "$1 needs a value"$'\n'"$BOARD_USAGE"; }

# The help: the usage, then the header comment of the script.
board_help() {
    echo "$BOARD_USAGE"
    echo
    sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$1"
}

board_options() {
    program=huespot frames='' peer=linkpeer out=$root/out/board limit='' build=yes
    remote_port='' camera='' stop=q
    armhf_bin=$root/build/armhf host_bin=$root/build/release
    while [ $# -gt 0 ]; do
        case $1 in
        --program) board_needs_value "$1" $#; program=$2; shift ;;
        --frames) board_needs_value "$1" $#; frames=$2; shift ;;
        --peer) board_needs_value "$1" $#; peer=$2; shift ;;
        --out) board_needs_value "$1" $#; out=$2; shift ;;
        --limit) board_needs_value "$1" $#; limit=$2; shift ;;
        --remote-port) board_needs_value "$1" $#; remote_port=$2; shift ;;
        --armhf-bin) board_needs_value "$1" $#; armhf_bin=$2; shift ;;
        --host-bin) board_needs_value "$1" $#; host_bin=$2; shift ;;
        --camera) board_needs_value "$1" $#; camera=$2; shift ;;
        --unplug | --stall)
            [ "$stop" = q ] || die "--unplug and --stall exclude each other"
            stop=${1#--}
            ;;
        --no-build) build=no ;;
        -h | --help) board_help "$0"; exit 0 ;;
        *) die "unknown option '$1'"$'\n'"$BOARD_USAGE" ;;
        esac
        shift
    done
    case $program in
    huespot | huespot-remote)
        [ -z "$camera" ] ||
            die "--camera goes with --program huespot-sim: huespot always tracks camera 0"
        source=camera
        ;;
    huespot-sim)
        source=scene
        [ -z "$camera" ] || source=camera
        [[ -z $camera || $camera =~ ^[0-9]+$ || $camera =~ ^/dev/video[0-9]+$ ]] ||
            die "--camera takes a camera number or a /dev/videoN node, not '$camera'"
        ;;
    *) die "--program takes huespot, huespot-sim or huespot-remote, not '$program'" ;;
    esac
    [ "$stop" = q ] || { [ "$source" = camera ] && [ "$program" != huespot-remote ]; } ||
        die "--$stop needs the camera: --program huespot, or huespot-sim with --camera"
    case $program/$source in
    # Someone tunes the sliders by hand: the program lives longer, and
    # frames counts nothing.
    huespot-remote/*) : "${frames:=1}" "${limit:=1800}" ;;
    # Frames with blobs on the camera, the length of the scene.
    */camera) : "${frames:=40}" ;;
    */scene) : "${frames:=60}" ;;
    esac
    : "${limit:=240}"
    [ -z "$remote_port" ] || [ "$program" = huespot-remote ] ||
        die "--remote-port is for --program huespot-remote"
    [ -z "$remote_port" ] || { [[ $remote_port =~ ^[0-9]+$ ]] &&
        [ "$remote_port" -ge 1024 ] && [ "$remote_port" -le 65535 ]; } ||
        die "--remote-port takes 1024..65535, not '$remote_port'"
    [[ $frames =~ ^[0-9]+$ ]] && [ "$frames" -ge 1 ] && [ "$frames" -le 1000 ] ||
        die "--frames takes 1..1000, not '$frames'"
    [[ $limit =~ ^[0-9]+$ ]] && [ "$limit" -ge 10 ] && [ "$limit" -le 3600 ] ||
        die "--limit takes 10..3600 seconds, not '$limit'"
    # The emulated microcontrollers' runner (another path for tests).
    emulated_peer=${HUESPOT_EMULATED_PEER:-$root/scripts/emulated-peer}
    case $peer in
    linkpeer) ;;
    uno | cortex-m3 | mps2-an385)
        [ -x "$emulated_peer" ] ||
            fail "--peer $peer needs $emulated_peer (the emulated microcontroller), which is not there"
        ;;
    *) die "--peer takes linkpeer, uno, cortex-m3 or mps2-an385, not '$peer'" ;;
    esac
}
