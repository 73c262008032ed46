/* A C client of uartlink: builds as strict C11 against the header, and, as a
 * fresh process, also sees the module before any sd_setup. Sends a string on
 * a pseudo-terminal and checks what the peer receives. Exits non-zero on a
 * mismatch. */
#define _DEFAULT_SOURCE
#include "uartlink.h"

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int fail(const char *what)
{
    fprintf(stderr, "c_client: %s\n", what);
    return 1;
}

/* Before sd_setup sd_dev_fd is 0; a byte waiting on standard input must stay
 * there. */
static int check_untouched_stdin(void)
{
    int in[2];
    if (pipe(in) != 0 || dup2(in[0], 0) != 0 || write(in[1], "s", 1) != 1)
        return fail("cannot set up standard input");
    errno = 0;
    if (sd_dev_fd != 0 || sd_read(1) != -1 || errno != EBADF)
        return fail("sd_read before sd_setup did not fail with EBADF");
    char c = 0;
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || read(0, &c, 1) != 1 || c != 's')
        return fail("sd_read before sd_setup took from standard input");
    close(in[0]);
    close(in[1]);
    return 0;
}

int main(void)
{
    if (check_untouched_stdin() != 0)
        return 1;

    int master, line;
    char path[256];
    if (openpty(&master, &line, path, NULL, NULL) != 0)
        return fail("openpty failed");
    sd_setup(path);

    const char *text = "uartlink from C\n";
    const size_t len = strlen(text);
    if (sd_write(text) != (int)len)
        return fail("sd_write did not send the whole string");

    char got[64] = {0};
    size_t have = 0;
    struct pollfd p = {master, POLLIN, 0};
    while (have < len && poll(&p, 1, 5000) == 1) {
        ssize_t n = read(master, got + have, sizeof got - 1 - have);
        if (n <= 0)
            break;
        have += (size_t)n;
    }
    if (have != len || memcmp(got, text, len) != 0)
        return fail("the peer received something else");

    sd_kill();
    close(line);
    close(master);
    puts("c_client: ok");
    return 0;
}
