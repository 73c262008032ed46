#!/usr/bin/env bash
# Compiles serial/uartlink.c with the cross compiler twice, with the ARMv6
# flags and with the compiler's defaults, and reads Tag_CPU_arch of both:
# v6 with the flags, the default (v7 for Debian's armhf) without, so that
# the flags are seen to make the difference. Needs no sysroot.
# usage: armv6_flags.sh CC READELF SOURCE WORK_DIR FLAG...
set -euo pipefail
cc=$1 readelf=$2 source=$3 work=$4
shift 4
mkdir -p "$work"

arch_of() { "$readelf" -A "$1" | sed -n 's/^ *Tag_CPU_arch: //p'; }

"$cc" "$@" -Wall -Wextra -Werror -c "$source" -o "$work/armv6.o"
"$cc" -Wall -Wextra -Werror -c "$source" -o "$work/default.o"
v6=$(arch_of "$work/armv6.o")
default=$(arch_of "$work/default.o")
echo "with $*: Tag_CPU_arch $v6; compiler default: $default"
[ "$v6" = v6 ] && [ "$default" != v6 ]
