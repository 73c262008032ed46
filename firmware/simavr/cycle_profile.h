/*
 * Cycles spent by the firmware, summed per function of its ELF file's
 * symbol table, for simavr-uart-pty's --cycles FILE.
 */
#ifndef CYCLE_PROFILE_H
#define CYCLE_PROFILE_H

#include <stdint.h>
#include <stdio.h>

struct cycle_profile;

/* Reads the function symbols of the 32-bit ELF file PATH. Returns the
 * profile, or NULL after printing to stderr why the file has none. */
struct cycle_profile *cycle_profile_open(const char *path);

/* Adds CYCLES spent on the instruction at byte address PC. */
void cycle_profile_add(struct cycle_profile *p, uint32_t pc, uint64_t cycles);

/* Writes the totals: a first line
 *   cycles total=N frames=N rx_bytes=N tx_bytes=N
 * with FRAMES the whole 12-byte frames received, then one line a function
 * that ran, in address order, and one for cycles outside every function:
 *   function name=SYMBOL cycles=N calls=N least=N beyond_least=N
 *   function name=? cycles=N
 * CALLS counts the instructions run at the function's first address; a
 * call lasts until the next, and counts the function's own instructions
 * only. LEAST is the fewest cycles an ended call took, BEYOND_LEAST the
 * ended calls' cycles above LEAST each (both 0 before a call ended): for
 * a function polled in a loop, the cycles its busy calls added to the
 * idle ones.
 * Returns 0, or -1 when the write fails. */
int cycle_profile_write(const struct cycle_profile *p, FILE *out,
                        uint64_t rx_bytes, uint64_t tx_bytes);

void cycle_profile_free(struct cycle_profile *p);

#endif
