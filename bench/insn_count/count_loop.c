/* A fixed program for checking the instruction counter: runs a loop of its
 * own N times, or calls the C library's strlen N times.
 *
 *   count-loop N own|libc
 */
#include <stdlib.h>
#include <string.h>

static volatile unsigned sum;
static const char *volatile text = "huespot";

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const long n = atol(argv[1]);
    const int in_libc = strcmp(argv[2], "libc") == 0;
    for (long i = 0; i < n; i++)
        sum += in_libc ? (unsigned)strlen(text) : (unsigned)i;
    return 0;
}
