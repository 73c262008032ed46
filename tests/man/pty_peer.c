/* The peer of a program under test on a pseudo-terminal: runs PROGRAM with
 * the slave's path as its last argument, waits for the two bytes "**" on
 * the line, and then, by MODE:
 *   reply   answers with the 8 bytes 01 02 ... 08 at once;
 *   split   answers with them in two writes 300 ms apart;
 *   silent  answers nothing.
 * Ends with the program's exit status (128 + signal if one ended it), or
 * 124 when it has not ended 10 s after the start.
 * usage: pty_peer MODE PROGRAM [ARG...] */
#define _DEFAULT_SOURCE
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void on_timeout(int signal_number) { (void)signal_number; }

static int fail(const char *what)
{
    fprintf(stderr, "pty_peer: %s\n", what);
    return 125;
}

/* Waits up to 5 s for "**" from the master; 0 when it came. */
static int await_request(int master)
{
    char got[2];
    size_t have = 0;
    while (have < sizeof got) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return -1;
        ssize_t n = read(master, got + have, sizeof got - have);
        if (n <= 0)
            return -1;
        have += (size_t)n;
    }
    return memcmp(got, "**", 2) == 0 ? 0 : -1;
}

static int answer(int master, const char *mode)
{
    static const char reply[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (strcmp(mode, "silent") == 0)
        return 0;
    if (strcmp(mode, "reply") == 0)
        return write(master, reply, 8) == 8 ? 0 : -1;
    if (write(master, reply, 3) != 3)
        return -1;
    struct timespec pause = {0, 300 * 1000 * 1000};
    nanosleep(&pause, NULL);
    return write(master, reply + 3, 5) == 5 ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc < 3 ||
        (strcmp(argv[1], "reply") != 0 && strcmp(argv[1], "split") != 0 &&
         strcmp(argv[1], "silent") != 0))
        return fail("usage: pty_peer reply|split|silent PROGRAM [ARG...]");
    int master, slave;
    char name[64];
    if (openpty(&master, &slave, name, NULL, NULL) != 0)
        return fail("openpty failed");

    char *args[argc];
    for (int i = 2; i < argc; i++)
        args[i - 2] = argv[i];
    args[argc - 2] = name;
    args[argc - 1] = NULL;
    pid_t child = fork();
    if (child == 0) {
        close(master);
        close(slave);
        execvp(args[0], args);
        perror(args[0]);
        _exit(127);
    }
    if (child < 0)
        return fail("fork failed");
    /* The alarm interrupts the waits below (no SA_RESTART), so that a
     * program that does not end is killed rather than left running. */
    struct sigaction on_alarm;
    memset(&on_alarm, 0, sizeof on_alarm);
    on_alarm.sa_handler = on_timeout;
    sigaction(SIGALRM, &on_alarm, NULL);
    alarm(10);
    if (await_request(master) != 0)
        fprintf(stderr, "pty_peer: no \"**\" on the line\n");
    else if (answer(master, argv[1]) != 0)
        fprintf(stderr, "pty_peer: the reply could not be written\n");

    int status;
    if (waitpid(child, &status, 0) != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        fprintf(stderr, "pty_peer: the program did not end within 10 s\n");
        return 124;
    }
    close(slave);
    close(master);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
