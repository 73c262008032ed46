#!/usr/bin/env bash
# The HuespotPeer library as its users build with it: the built
# HuespotPeer.zip unpacked into a scratch sketchbook, both examples and a
# sketch of one's own from outside the source tree (ServoProbe: a servo on
# pin 10) built with Debian's Arduino tools, each the way the docs give:
#   arduino-builder -prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=...
#   arduino-mk      CPPFLAGS += -DDECIMAL_DIG=... in the sketch's Makefile
#   the IDE         platform.local.txt beside the core's platform.txt
#                   (in a private mount namespace; skipped where none can
#                   be made), with arduino --verify, and arduino-builder
#                   with it instead of -prefs
#   the installed sketch project (cmake -S PREFIX/SKETCH_DATADIR ...)
# Every image then runs under the simavr harness with the same bytes on
# its line, and its replies and servo compare-register writes must be the
# project's own build's (FIRMWARE_DIR/avr/SKETCH-atmega328p.elf), byte for
# byte. The installed sketch project also builds for another clock by -D.
#
# Environment (set by ctest): SOURCE_DIR, BUILD_DIR (the build tree, whose
# firmware component is installed into a scratch prefix), SKETCH_DATADIR
# (where in a prefix the sketch project goes), FIRMWARE_DIR, HARNESS
# (simavr-uart-pty), LINE_EXCHANGE.
set -euo pipefail
: "${SOURCE_DIR:?}" "${BUILD_DIR:?}" "${SKETCH_DATADIR:?}" "${FIRMWARE_DIR:?}" "${HARNESS:?}" "${LINE_EXCHANGE:?}"
# shellcheck source=../support/checks.sh
source "$SOURCE_DIR/tests/support/checks.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arduino_tools_test.XXXXXX")
harness_pid=
finish() {
    [ -z "$harness_pid" ] || kill -TERM "$harness_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap finish EXIT

hardware=/usr/share/arduino/hardware
decimal_dig=-DDECIMAL_DIG=__DECIMAL_DIG__
sketches=(PanFollower Echo ServoProbe)
sb=$tmp/sketchbook
mkdir -p "$sb/libraries"
(cd "$sb/libraries" && cmake -E tar xf "$FIRMWARE_DIR/avr/HuespotPeer.zip")
cp -r "$SOURCE_DIR/tests/firmware/sketches/ServoProbe" "$sb/"
sketch_dir() {
    case $1 in
    ServoProbe) echo "$sb/ServoProbe" ;;
    *) echo "$sb/libraries/HuespotPeer/examples/$1" ;;
    esac
}

# -- the builds; each leaves $tmp/images/TOOL-SKETCH.elf
mkdir -p "$tmp/images"
with_builder() {
    local out=$tmp/builder/$1
    mkdir -p "$out"
    arduino-builder -compile -hardware "$hardware" -tools "$hardware/tools" \
        -libraries "$sb/libraries" -fqbn arduino:avr:uno -ide-version 10819 \
        -build-path "$out" -prefs="compiler.cpp.extra_flags=$decimal_dig" \
        "$(sketch_dir "$1")/$1.ino" &&
        cp "$out/$1.ino.elf" "$tmp/images/builder-$1.elf"
}
with_mk() {
    local dir=$tmp/mk/$1
    mkdir -p "$dir"
    cp "$(sketch_dir "$1")/$1.ino" "$dir/"
    cat >"$dir/Makefile" <<MK
BOARD_TAG = uno
ARDUINO_LIBS = HuespotPeer
USER_LIB_PATH = $sb/libraries
ARDUINO_VERSION = 10819
CPPFLAGS += $decimal_dig
include /usr/share/arduino/Arduino.mk
MK
    make -C "$dir" && cp "$dir"/build-uno/*.elf "$tmp/images/mk-$1.elf"
}
# The IDE and arduino-builder read a platform.local.txt beside the core's
# platform.txt, as the IDE's window does: a copy of the core with one is
# bound over the system's for one command.
ide_namespace() {
    unshare --mount --propagation private true 2>/dev/null
}
with_local_txt() { # CMD...
    local core=$tmp/core-with-local-txt
    if [ ! -d "$core" ]; then
        cp -r "$hardware/arduino/avr" "$core"
        echo "compiler.cpp.extra_flags=$decimal_dig" >"$core/platform.local.txt"
    fi
    # shellcheck disable=SC2016 # the inner shell expands them
    unshare --mount --propagation private sh -c \
        'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$core" "$hardware/arduino/avr" "$@"
}
with_ide() {
    local home=$tmp/ide-home out=$tmp/ide/$1
    mkdir -p "$home/.arduino15" "$out"
    echo "sketchbook.path=$sb" >"$home/.arduino15/preferences.txt"
    # The Java IDE takes its settings from user.home, not $HOME.
    JAVA_TOOL_OPTIONS="-Duser.home=$home -Djava.io.tmpdir=$home -XX:-UsePerfData" \
        with_local_txt arduino --verify --board arduino:avr:uno \
        --pref build.path="$out" "$(sketch_dir "$1")/$1.ino" &&
        cp "$out/$1.ino.elf" "$tmp/images/ide-$1.elf"
}
with_builder_local() { # arduino-builder without -prefs
    local out=$tmp/builder-local/$1
    mkdir -p "$out"
    with_local_txt arduino-builder -compile -hardware "$hardware" -tools "$hardware/tools" \
        -libraries "$sb/libraries" -fqbn arduino:avr:uno -ide-version 10819 \
        -build-path "$out" "$(sketch_dir "$1")/$1.ino" &&
        cp "$out/$1.ino.elf" "$tmp/images/builder_local-$1.elf"
}
prefix=$tmp/prefix
sketch_project=$prefix/$SKETCH_DATADIR
with_installed() { # SKETCH [-D...]: the one documented command
    local name=$1 build=$tmp/installed/$1
    shift
    cmake -S "$sketch_project" -B "$build" -DSKETCH="$(sketch_dir "$name")" "$@" &&
        cmake --build "$build" &&
        cp "$build/$name-atmega328p.elf" "$tmp/images/installed-$name.elf"
}

check "the firmware component installs the sketch project" \
    cmake --install "$BUILD_DIR" --component firmware --prefix "$prefix"
tools=(builder mk installed)
if ide_namespace; then
    tools+=(ide builder_local)
else
    echo "skip: the platform.local.txt checks, of the IDE and arduino-builder" \
        "(no private mount namespace here: not root?)"
fi
for tool in "${tools[@]}"; do
    for sketch in "${sketches[@]}"; do
        check "$tool builds $sketch" "with_$tool" "$sketch"
    done
done

# -- every image under simavr: replies, and the compare-register values
run_image() { # ELF NAME [harness options]
    local elf=$1 name=$2 pty='' i
    shift 2
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$HARNESS" --firmware "$elf" --pulses "$tmp/$name.pulses" "$@" \
        >"$tmp/$name.harness" 2>&1 &
    harness_pid=$!
    for ((i = 0; i < 100; i++)); do
        pty=$(sed -n 's/^pty //p' "$tmp/$name.harness")
        [ -z "$pty" ] || break
        kill -0 "$harness_pid" 2>/dev/null || break
        sleep 0.1
    done
    local status=1
    if [ -n "$pty" ]; then
        "$LINE_EXCHANGE" "$pty" >"$tmp/$name.replies" && status=0
    else
        echo "the harness named no pty:"
        cat "$tmp/$name.harness"
    fi
    kill -TERM "$harness_pid"
    wait "$harness_pid" || status=1
    harness_pid=
    sed -n 's/^\(ocr1[ab] value=[0-9]*\).*/\1/p' "$tmp/$name.pulses" >"$tmp/$name.compare"
    return "$status"
}
same_as() { # NAME REFERENCE
    cmp "$tmp/$1.replies" "$tmp/$2.replies" && cmp "$tmp/$1.compare" "$tmp/$2.compare"
}
for sketch in "${sketches[@]}"; do
    # The project's own build: the examples and the tests' sketch.
    reference=own-$sketch
    cp "$FIRMWARE_DIR/avr/$sketch-atmega328p.elf" "$tmp/images/$reference.elf"
    check "$reference answers under simavr" run_image "$tmp/images/$reference.elf" "$reference"
    for tool in "${tools[@]}"; do
        name=$tool-$sketch
        [ "$name" != "$reference" ] || continue
        [ -e "$tmp/images/$name.elf" ] || continue
        check "$tool's $sketch answers under simavr" run_image "$tmp/images/$name.elf" "$name"
        check "$tool's $sketch answers as $reference does" same_as "$name" "$reference"
    done
done

# ServoProbe answers ARDUINO >= 10605 as its second value: 1.0f.
all_say_recent() { [ -s "$1" ] && ! grep -qv '0000803f$' "$1"; }
for build in own installed; do
    check "$build ServoProbe sees ARDUINO in the MAJOR*10000 + MINOR*100 + PATCH form" \
        all_say_recent "$tmp/$build-ServoProbe.replies"
done
check "ServoProbe's servo is on pin 10, with pulses there" \
    grep -q '^pulse pin=10 ' "$tmp/own-ServoProbe.pulses"

# -- the board by -D: the same sketch for an 8 MHz part, run at 8 MHz
check "the installed command builds ServoProbe for 8 MHz with -DARDUINO_F_CPU" \
    with_installed ServoProbe -DARDUINO_F_CPU=8000000L
check "the 8 MHz build answers at 8 MHz" \
    run_image "$tmp/images/installed-ServoProbe.elf" slow-ServoProbe --freq 8000000
check "with the 16 MHz build's replies" \
    cmp "$tmp/slow-ServoProbe.replies" "$tmp/installed-ServoProbe.replies"

# -- what the installed command refuses
mkdir -p "$tmp/Misnamed"
cp "$sb/ServoProbe/ServoProbe.ino" "$tmp/Misnamed/"
refuses "the installed command wants a sketch" "give its folder as -DSKETCH=DIR" \
    cmake -S "$sketch_project" -B "$tmp/no-sketch"
refuses "a sketch folder without its NAME.ino is named" "no Misnamed.ino in the folder" \
    cmake -S "$sketch_project" -B "$tmp/misnamed" -DSKETCH="$tmp/Misnamed"
mkdir -p "$tmp/TwoTabs"
cp "$sb/ServoProbe/ServoProbe.ino" "$tmp/TwoTabs/TwoTabs.ino"
echo 'void helper() {}' >"$tmp/TwoTabs/Helper.ino"
refuses "a sketch of two .ino files is told to use .cpp files" \
    "more than one .ino (Helper.ino); put the other parts in .cpp and .h files" \
    cmake -S "$sketch_project" -B "$tmp/two-tabs" -DSKETCH="$tmp/TwoTabs"
refuses "an unknown variant is named with the known ones" "no such variant" \
    cmake -S "$sketch_project" -B "$tmp/bad-variant" -DSKETCH="$sb/ServoProbe" \
    -DARDUINO_VARIANT=no-such-variant
checks_done
