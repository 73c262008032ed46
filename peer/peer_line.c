#define _DEFAULT_SOURCE /* cfmakeraw, openpty */

#include "peer_line.h"

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

/* Raw 115200 8N1, receiver on, modem lines and flow control ignored; reads
 * return as soon as one byte is there. */
static int set_raw_115200(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return -1;
    cfmakeraw(&t);
    t.c_cflag &= ~(tcflag_t)(CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0)
        return -1;
    return tcsetattr(fd, TCSANOW, &t);
}

/* Returns 0 when path fits a PATH_MAX buffer, else -1 with err filled. */
static int check_length(const char *path, char *err, size_t err_size)
{
    if (strlen(path) < PATH_MAX)
        return 0;
    snprintf(err, err_size, "path too long: %.64s...", path);
    return -1;
}

static void line_reset(peer_line *line)
{
    line->fd = -1;
    line->slave_hold = -1;
    line->name[0] = '\0';
    line->link[0] = '\0';
}

/* Makes a symlink to target at a name beside path that nothing else holds,
 * into tmp. symlink() never replaces an existing name, so a taken name is
 * skipped, never removed. Returns 0, or -1 with errno. */
static int make_link_beside(const char *path, const char *target, char *tmp,
                            size_t tmp_size)
{
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        if (snprintf(tmp, tmp_size, "%s.%ld.%u", path, (long)getpid(),
                     attempt) >= (int)tmp_size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (symlink(target, tmp) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

/* Points path at target, replacing a symlink but nothing else. The new link
 * is made beside path and renamed over it, so path never goes missing. */
static int publish_link(const char *path, const char *target, char *err,
                        size_t err_size)
{
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISLNK(st.st_mode)) {
        snprintf(err, err_size, "%s exists and is not a symlink", path);
        return -1;
    }
    char tmp[PATH_MAX];
    if (make_link_beside(path, target, tmp, sizeof tmp) != 0) {
        snprintf(err, err_size,
                 "cannot create a temporary link beside %s (%s.%ld.N): %s",
                 path, path, (long)getpid(), strerror(errno));
        return -1;
    }
    if (rename(tmp, path) != 0) {
        snprintf(err, err_size, "cannot create symlink %s: %s", path,
                 strerror(errno));
        unlink(tmp); /* made above, by this process */
        return -1;
    }
    return 0;
}

int peer_line_open_pty(peer_line *line, const char *path, char *err,
                       size_t err_size)
{
    line_reset(line);
    if (check_length(path, err, err_size) != 0)
        return -1;
    if (openpty(&line->fd, &line->slave_hold, line->name, NULL, NULL) != 0) {
        snprintf(err, err_size, "openpty failed: %s", strerror(errno));
        line_reset(line);
        return -1;
    }
    /* Settings made on the master apply to the pair, so the tracker finds
     * the slave raw already. */
    if (set_raw_115200(line->fd) != 0 ||
        fcntl(line->fd, F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(line->fd, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(line->slave_hold, F_SETFD, FD_CLOEXEC) != 0) {
        snprintf(err, err_size, "cannot configure pty %s: %s", line->name,
                 strerror(errno));
        peer_line_hang_up(line);
        return -1;
    }
    if (publish_link(path, line->name, err, err_size) != 0) {
        peer_line_hang_up(line);
        return -1;
    }
    strcpy(line->link, path);
    return 0;
}

int peer_line_open_device(peer_line *line, const char *dev, char *err,
                          size_t err_size)
{
    line_reset(line);
    if (check_length(dev, err, err_size) != 0)
        return -1;
    strcpy(line->name, dev);
    line->fd = open(dev, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->fd < 0) {
        snprintf(err, err_size, "cannot open device %s: %s", dev,
                 strerror(errno));
        return -1;
    }
    if (set_raw_115200(line->fd) != 0) {
        snprintf(err, err_size, "cannot configure device %s: %s", dev,
                 strerror(errno));
        peer_line_hang_up(line);
        return -1;
    }
    tcflush(line->fd, TCIOFLUSH);
    return 0;
}

void peer_line_hang_up(peer_line *line)
{
    if (line->fd >= 0)
        close(line->fd);
    if (line->slave_hold >= 0)
        close(line->slave_hold);
    line->fd = -1;
    line->slave_hold = -1;
}

void peer_line_close(peer_line *line)
{
    peer_line_hang_up(line);
    if (line->link[0] == '\0')
        return;
    char target[PATH_MAX];
    ssize_t n = readlink(line->link, target, sizeof target - 1);
    if (n >= 0) {
        target[n] = '\0';
        if (strcmp(target, line->name) == 0)
            unlink(line->link);
    }
    line->link[0] = '\0';
}
