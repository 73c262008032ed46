#!/usr/bin/env bash
# A Cortex-M board is a folder: the boards of the tree and a port brought
# from outside it, built by the firmware's own CMake project with
# PEER_BOARD. The port is the MPS2 AN385 folder copied elsewhere with a
# fault handler of its own; it must build with its own board_config.h (no
# other exists), put its UART handler at vector 16 + BOARD_UART_IRQ (0 on
# this board) and its HardFault_Handler over startup.c's weak default, and
# answer under qemu as the tree's boards do. Folders that lack a file, or
# bring a board.h of their own, are refused by name.
#
# Environment (set by ctest): SOURCE_DIR, HUESPOT_BIN (the tree holding
# firmware/cortex-m/BOARD), EMULATED_PEER, LINE_TEST (emulated_line_test).
set -euo pipefail
: "${SOURCE_DIR:?}" "${HUESPOT_BIN:?}" "${EMULATED_PEER:?}" "${LINE_TEST:?}"
# shellcheck source=../support/checks.sh
source "$SOURCE_DIR/tests/support/checks.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/board_folder_test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

configure() { # BUILD_DIR PEER_BOARD
    cmake -S "$SOURCE_DIR/firmware/cortex-m" -B "$1" -DPEER_BOARD="$2" \
        -DCMAKE_BUILD_TYPE=MinSizeRel \
        --toolchain "$SOURCE_DIR/cmake/toolchain-arm-none-eabi.cmake"
}
build() { configure "$@" && cmake --build "$1"; }

# The word in vector slot SLOT of ELF, and a symbol's address as a
# vector holds it (Thumb: bit 0 set).
vector() {
    arm-none-eabi-objcopy -O binary -j .text "$1" "$tmp/text.bin"
    od -A n -t x4 -j $((4 * $2)) -N 4 "$tmp/text.bin" | tr -d ' '
}
thumb_address() {
    local a
    a=$(arm-none-eabi-nm "$1" | awk -v s="$2" '$3 == s { print $1 }')
    [ -n "$a" ] || { echo "no symbol $2 in $1" >&2; return 1; }
    printf '%08x\n' $((0x$a | 1))
}
slot_holds() { # ELF SLOT SYMBOL
    local got want
    got=$(vector "$1" "$2") want=$(thumb_address "$1" "$3")
    [ "$got" = "$want" ] || { echo "slot $2 holds $got, $3 is $want"; return 1; }
}

# -- the tree's boards, as the project's build made them: board|UART irq
for row in lm3s6965\|5 mps2-an385\|0; do
    board=${row%|*} irq=${row#*|}
    elf=$HUESPOT_BIN/firmware/cortex-m/$board/peer-$board.elf
    check "$board: the UART's handler at vector 16 + $irq" \
        slot_holds "$elf" $((16 + irq)) board_uart_irq_handler
    check "$board: unclaimed exceptions at Default_Handler" \
        slot_holds "$elf" 3 Default_Handler
done

# -- a port from outside the tree
port=$tmp/ports/my-an385
mkdir -p "$tmp/ports"
cp -r "$SOURCE_DIR/firmware/cortex-m/boards/mps2-an385" "$port"
cat >>"$port/board.c" <<'C'

/* This port's own fault handler, over startup.c's weak one. */
void HardFault_Handler(void)
{
    for (;;)
        ;
}
C
elf=$tmp/port/peer-my-an385.elf
check "a port folder outside the tree builds as peer-my-an385" \
    build "$tmp/port" "$port"
check "the port's UART handler at vector 16" slot_holds "$elf" 16 board_uart_irq_handler
check "the port's HardFault_Handler over the weak default" \
    slot_holds "$elf" 3 HardFault_Handler
check "NMI still at the weak default" slot_holds "$elf" 2 Default_Handler
check "the port answers on qemu's mps2-an385 by linkpeer's rule" \
    env EMULATED_BOARD=mps2-an385 EMULATED_FIRMWARE="$elf" VALUE2_TOLERANCE=0 \
    EMULATED_PEER="$EMULATED_PEER" HUESPOT_BIN="$HUESPOT_BIN" \
    "$LINE_TEST" --gtest_filter=EmulatedLine.RepliesFollowTheReplyRule

# -- folders that are not boards
for file in board_config.h board.ld board.c; do
    bad=$tmp/ports/no-${file//./-}
    cp -r "$SOURCE_DIR/firmware/cortex-m/boards/mps2-an385" "$bad"
    rm "$bad/$file"
    refuses "a folder without $file is refused" "no $file in $bad" \
        configure "$tmp/build-${file//./-}" "$bad"
done
own_header=$tmp/ports/own-header
cp -r "$SOURCE_DIR/firmware/cortex-m/boards/mps2-an385" "$own_header"
cp "$SOURCE_DIR/firmware/cortex-m/board.h" "$own_header/"
refuses "a folder with a board.h of its own is refused" \
    "a board folder does not bring board.h" configure "$tmp/build-own" "$own_header"
refuses "an unknown board name is refused with the known ones" \
    "lm3s6965;mps2-an385" configure "$tmp/build-unknown" no-such-board
sed -i 's/^#define BOARD_UART_IRQ .*/#define BOARD_UART_IRQ 32/' "$port/board_config.h"
refuses "an interrupt number beyond BOARD_IRQ_COUNT does not compile" \
    "BOARD_UART_IRQ must be one of the BOARD_IRQ_COUNT interrupts" \
    build "$tmp/build-irq" "$port"
checks_done
