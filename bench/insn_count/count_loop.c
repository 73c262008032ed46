/* A fixed program for checking the instruction counters: runs a loop of its
 * own N times, or calls the C library's strlen N times, between the
 * markers of a counted region.
 *
 *   count-loop N own|libc
 */
#include "insn_count_marker.h"

#include <stdlib.h>
#include <string.h>

static volatile unsigned sum;
static const char *volatile text = "huespot";

/* The counted region: callgrind --toggle-collect finds it by name. */
__attribute__((noinline)) static void counted_loop(long n, int in_libc)
{
    insn_count_mark(1);
    for (long i = 0; i < n; i++)
        sum += in_libc ? (unsigned)strlen(text) : (unsigned)i;
    insn_count_mark(0);
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    counted_loop(atol(argv[1]), strcmp(argv[2], "libc") == 0);
    return 0;
}
