/* uartlink - one serial port behind plain C functions; see uartlink.h. */
#include "uartlink.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

char sd_data[SD_DATA_SIZE];
char sd_dev_name[SD_NAME_SIZE];
int sd_dev_fd;
struct termios sd_options;
int sd_flags;
int sd_blocking;

/* 115200 baud (Linux's speed field 0x1002), CS8, CREAD, CLOCAL. The number is
 * written as such: on platforms whose B115200 is a plain rate, or-ing the
 * constants would not give this control word. */
#define SD_RAW_115200_CFLAG 0x18B2u

/* Whether sd_dev_fd names the port. Before sd_setup it holds 0 (standard
 * input) and after sd_kill a number the process may reuse for another file;
 * neither must ever be touched. */
static int port_open;

static int port_fd(void)
{
    if (!port_open) {
        errno = EBADF;
        return -1;
    }
    return sd_dev_fd;
}

void sd_setup(const char *path)
{
    sd_dev_fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    snprintf(sd_dev_name, sizeof sd_dev_name, "%s", path);
    if (sd_dev_fd < 0) {
        perror(path);
        exit(-1);
    }
    port_open = 1;

    sd_ioflush();
    tcgetattr(sd_dev_fd, &sd_options);
    sd_options.c_cflag = SD_RAW_115200_CFLAG;
    sd_options.c_iflag = IGNPAR;
    sd_options.c_oflag = 0;
    sd_options.c_lflag = 0;
    sd_options.c_cc[VMIN] = 1;
    sd_options.c_cc[VTIME] = 0;
    tcsetattr(sd_dev_fd, TCSANOW, &sd_options);
    printf("set\n");
}

static int flush_queues(int which)
{
    int fd = port_fd();
    return fd < 0 ? -1 : tcflush(fd, which);
}

int sd_iflush(void) { return flush_queues(TCIFLUSH); }

int sd_oflush(void) { return flush_queues(TCOFLUSH); }

int sd_ioflush(void) { return flush_queues(TCIOFLUSH); }

int sd_get_options(void)
{
    int fd = port_fd();
    return fd < 0 ? -1 : tcgetattr(fd, &sd_options);
}

int sd_set_options(void)
{
    int fd = port_fd();
    return fd < 0 ? -1 : tcsetattr(fd, TCSANOW, &sd_options);
}

void sd_kill(void)
{
    if (port_open)
        close(sd_dev_fd);
    port_open = 0;
}

/* ---- Transfers ---------------------------------------------------------- */

typedef ssize_t (*transfer_call)(int fd, char *pos, size_t len);

static ssize_t write_call(int fd, char *pos, size_t len)
{
    return write(fd, pos, len);
}

static ssize_t read_call(int fd, char *pos, size_t len)
{
    return read(fd, pos, len);
}

/* Whether a read that returned 0 came from a terminal that is merely empty
 * (VMIN 0) rather than from the end of a file or a line that has hung up.
 * Waits until the line has bytes or hangs up, so that the repeated read does
 * not spin. */
static int line_merely_empty(int fd)
{
    if (!isatty(fd))
        return 0;
    struct pollfd p = {.fd = fd, .events = POLLIN, .revents = 0};
    int ready;
    do
        ready = poll(&p, 1, -1);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

/* Moves count bytes with one call, or, in looping mode, until all have
 * moved. A call that moves nothing and is not simply told to try again
 * (EAGAIN, EINTR, or a read of 0 on a terminal that is only empty) is a
 * stall; enough stalls in a row end the transfer. */
static int transfer(char *buf, int count, transfer_call call,
                    const char *report)
{
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    int fd = port_fd();
    if (fd < 0)
        return -1;
    if (!sd_blocking)
        return (int)call(fd, buf, (size_t)count);

    int remaining = count;
    int stalls = 0;
    int stall_errno = 0;
    while (remaining != 0) {
        ssize_t moved = call(fd, buf + (count - remaining), (size_t)remaining);
        if (moved > 0) {
            remaining -= (int)moved;
            stalls = 0;
            continue;
        }
        if (moved < 0) {
            int err = errno;
            perror(report);
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
                continue;
            stall_errno = err;
        } else if (call == read_call && line_merely_empty(fd)) {
            continue;
        } else {
            stall_errno = EIO;
        }
        if (++stalls >= SD_MAX_STALLED_CALLS) {
            errno = stall_errno;
            return remaining == count ? -1 : count - remaining;
        }
    }
    return count;
}

int sd_writen(const void *buf, int count)
{
    return transfer((char *)buf, count, write_call, "uartlink::write");
}

int sd_readn(void *buf, int count)
{
    return transfer((char *)buf, count, read_call, "uartlink::read");
}

int sd_write(const char *str) { return sd_writen(str, (int)strlen(str)); }

int sd_read(int count)
{
    if (count > SD_DATA_SIZE)
        count = SD_DATA_SIZE;
    return sd_readn(sd_data, count);
}

/* ---- Descriptor mode ---------------------------------------------------- */

/* perror that leaves errno as it found it. glibc's perror may change errno
 * (it does on its first write to a stderr opened write-only); the second
 * report and the caller still need the code of the failure. */
static void report_keeping_errno(const char *text)
{
    int err = errno;
    perror(text);
    errno = err;
}

static int set_nonblock_flag(int on, const char *get_report,
                             const char *set_report)
{
    int fd = port_fd();
    int word = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (word == -1)
        report_keeping_errno(get_report);
    word = on ? (word | O_NONBLOCK) : (word & ~O_NONBLOCK);
    if ((fd < 0 ? -1 : fcntl(fd, F_SETFL, word)) == -1) {
        report_keeping_errno(set_report);
        return -1;
    }
    sd_flags = word;
    return word;
}

int sd_set_blocking(void)
{
    return set_nonblock_flag(0, "uartlink::set_blocking get\n",
                             "uartlink::set_blocking set \n");
}

int sd_set_nonblocking(void)
{
    return set_nonblock_flag(1, "uartlink::set_nonblocking get\n",
                             "uartlink::set_nonblocking set \n");
}

/* ---- Line speed --------------------------------------------------------- */

struct speed_row {
    int bps;
    speed_t code;
};

/* Ascending; B0 stands for every request below 300. */
static const struct speed_row speed_table[] = {
    {0, B0},         {300, B300},       {1200, B1200},   {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};
#define SPEED_ROWS ((int)(sizeof speed_table / sizeof speed_table[0]))

int sd_set_speed(int bps)
{
    speed_t code = B0;
    for (int i = 1; i < SPEED_ROWS && bps >= speed_table[i].bps; i++)
        code = speed_table[i].code;

    sd_get_options();
    if (cfsetispeed(&sd_options, code) != 0)
        perror("Failed setting input speed\n");
    if (cfsetospeed(&sd_options, code) != 0)
        perror("Failed setting output speed\n");
    return sd_set_options();
}

int sd_get_speed(void)
{
    sd_get_options();
    speed_t code = cfgetospeed(&sd_options);
    for (int i = 0; i < SPEED_ROWS - 1; i++)
        if (speed_table[i].code == code)
            return speed_table[i].bps;
    return 115200;
}
