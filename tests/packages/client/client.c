/* A C program built against an installed uartlink: the closed port refuses
 * every call, and an opened pseudo-terminal carries bytes to its master. */
#define _XOPEN_SOURCE 600
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <uartlink.h>

static int failures;

/* Reports a failed check and carries on, so one run can show several; main turns the count into
   the exit status. */
static void expect(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "client: %s\n", what);
        failures++;
    }
}

int main(void)
{
    /* Cleared first, so that an EBADF seen afterwards comes from this call. */
    errno = 0;
    expect(sd_ioflush() == -1 && errno == EBADF,
           "sd_ioflush before sd_setup must fail with EBADF");

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    /* The slave side can be opened by its path only after grantpt and unlockpt, so both precede
       sd_setup. */
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("client: pseudo-terminal");
        return 1;
    }
    sd_setup(ptsname(master));
    expect(sd_get_speed() == 115200, "an opened port runs at 115200 baud");

    const char frame[] = "**!!";
    expect(sd_write(frame) == 4, "sd_write sends the four bytes");
    char got[sizeof frame] = {0};
    size_t have = 0;
    struct pollfd ready = {.fd = master, .events = POLLIN};
    /* The bytes may arrive over several reads. A 5 s wait with nothing ready ends the loop, and
       the check below fails instead of the program hanging. */
    while (have < 4 && poll(&ready, 1, 5000) == 1) {
        ssize_t n = read(master, got + have, 4 - have);
        if (n <= 0)
            break;
        have += (size_t)n;
    }
    expect(have == 4 && memcmp(got, frame, 4) == 0,
           "the master reads the bytes sd_write sent");

    sd_kill();
    errno = 0;
    expect(sd_write("x") == -1 && errno == EBADF,
           "sd_write after sd_kill must fail with EBADF");
    close(master);
    if (failures == 0)
        puts("client: uartlink works");
    return failures == 0 ? 0 : 1;
}
