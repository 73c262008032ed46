/* The markers of a counted region, for the insn-count qemu plugin with
 * region=marked: the program writes nothing to descriptor -1, with the
 * marker as the length, where counting is to start and where it is to
 * stop. The call fails with EBADF and has no other effect, so the markers
 * may stay in a program that runs on the board.
 */
#ifndef HUESPOT_INSN_COUNT_MARKER_H
#define HUESPOT_INSN_COUNT_MARKER_H

#define INSN_COUNT_START 0x48550001u
#define INSN_COUNT_STOP 0x48550000u

/* write's number in the guests counted: 32-bit ARM's EABI. */
enum { insn_count_write_syscall = 4 };

#ifndef HUESPOT_INSN_COUNT_PLUGIN
#include <sys/syscall.h>
#include <unistd.h>

/* Starts (on nonzero) or stops the count. Made with syscall(), as the
 * C library's write() is declared to want a buffer of the length. */
static inline void insn_count_mark(int on)
{
    (void)syscall(SYS_write, -1, (void *)0,
                  on ? INSN_COUNT_START : INSN_COUNT_STOP);
}
#endif

#endif
