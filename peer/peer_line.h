/*
 * peer_line - the serial line linkpeer answers on: a pseudo-terminal it
 * makes and publishes under a path, or a real serial device.
 *
 *   peer_line_open_pty(line, path, err)   new pty, slave published at path
 *   peer_line_open_device(line, dev, err) open and configure a serial device
 *   peer_line_hang_up(line)               close the line, keep the path
 *   peer_line_close(line)                 close the line, remove the path
 *
 * Either way the line is raw 115200 8N1 without flow control and line->fd
 * is non-blocking. Failures fill err with one line naming what failed.
 */
#ifndef PEER_LINE_H
#define PEER_LINE_H

#include <limits.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct peer_line {
    int fd;              /* pty master or device; -1 once closed */
    int slave_hold;      /* pty only: a slave descriptor held open so that
                            the master never reports POLLHUP while the
                            tracker has its end closed; else -1 */
    char name[PATH_MAX]; /* the pty's slave name, or the device path */
    char link[PATH_MAX]; /* the symlink published to the slave, or "" */
} peer_line;

/* Returns 0 after making a raw pty pair and pointing the symlink path at its
 * slave (replacing a symlink already there); -1 with err filled when path
 * exists and is no symlink, or openpty, the settings or the link fail. */
int peer_line_open_pty(peer_line *line, const char *path, char *err,
                       size_t err_size);

/* Returns 0 with dev open and set to raw 115200 8N1; -1 with err filled
 * when dev cannot be opened or is no terminal. */
int peer_line_open_device(peer_line *line, const char *dev, char *err,
                          size_t err_size);

/* Closes the line so the other end sees a hang-up; the symlink stays.
 * Harmless on a closed line. */
void peer_line_hang_up(peer_line *line);

/* Hangs up, then removes the symlink if it still points at this line's
 * slave. Harmless to call twice. */
void peer_line_close(peer_line *line);

#ifdef __cplusplus
}
#endif

#endif /* PEER_LINE_H */
