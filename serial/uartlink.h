/*
 * uartlink - one serial port behind plain C functions.
 *
 * The module drives a single port per process. Its state lives in the
 * exported sd_* variables below instead of a handle. Results are those of
 * the underlying system calls: a count or 0 on success, -1 with errno set
 * on failure. Diagnostics go to stderr through perror().
 *
 *   sd_setup(path)        open path as a raw 115200 8N1 line (exits on failure)
 *   sd_kill()             close the port
 *   sd_iflush/oflush/ioflush  discard queued input / output / both
 *   sd_get_options()      load the device's settings into sd_options
 *   sd_set_options()      apply sd_options to the device now
 *   sd_writen/readn(b,n)  move n bytes (one call, or looping: see sd_blocking)
 *   sd_write(s)           send a C string without its terminator
 *   sd_read(n)            read up to n bytes into sd_data
 *   sd_set_blocking()     clear O_NONBLOCK on the descriptor
 *   sd_set_nonblocking()  set O_NONBLOCK on the descriptor
 *   sd_get_speed()        the output speed in bits per second
 *   sd_set_speed(bps)     set both speeds from bits per second
 *
 * While no port is open (before sd_setup, after sd_kill) every function
 * fails with -1 and errno EBADF without touching any descriptor.
 */
#ifndef UARTLINK_H
#define UARTLINK_H

#include <termios.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of sd_data and sd_dev_name, terminator included for the name. */
#define SD_DATA_SIZE 256
#define SD_NAME_SIZE 256

/* Consecutive calls that move nothing and fail with something other than
 * EAGAIN or EINTR (or, for reads, return 0 at the end of a file or on a line
 * that has hung up) after which a looping transfer gives up. A read of 0 on
 * a terminal that is only empty (VMIN 0) is no stall: the loop waits for its
 * bytes. EAGAIN is no stall either: on the non-blocking descriptor a looping
 * transfer repeats and reports each refused call until the bytes move, so a
 * silent peer keeps it spinning and printing. */
#define SD_MAX_STALLED_CALLS 64

/* ---- State ------------------------------------------------------------ */

extern char sd_data[SD_DATA_SIZE];     /* receive buffer filled by sd_read */
extern char sd_dev_name[SD_NAME_SIZE]; /* path last given to sd_setup, cut to
                                          255 characters */
extern int sd_dev_fd;                  /* descriptor of the port */
extern struct termios sd_options;      /* working copy of the line settings */
extern int sd_flags;    /* flag word last applied by sd_set_(non)blocking */
extern int sd_blocking; /* 0: one system call per transfer; else loop */

/* ---- Opening, settings, closing --------------------------------------- */

/* Opens path O_RDWR|O_NOCTTY|O_NONBLOCK, flushes it and applies 115200 8N1
 * raw (VMIN 1, VTIME 0), then prints "set". Returns only with the port open:
 * if path cannot be opened, perror(path) and exit(-1). Failures of the flush
 * and settings calls are ignored (a regular file passes). */
void sd_setup(const char *path);

/* Returns 0 after discarding unread input, or -1 with errno (EBADF, ENOTTY). */
int sd_iflush(void);

/* Returns 0 after discarding unsent output, or -1 with errno. */
int sd_oflush(void);

/* Returns 0 after discarding unread input and unsent output, or -1 with errno.
 */
int sd_ioflush(void);

/* Returns 0 after reading the device's settings into sd_options, or -1 with
 * errno (ENOTTY for a file that is no terminal); sd_options is then kept. */
int sd_get_options(void);

/* Returns 0 after applying sd_options with TCSANOW, or -1 with errno. */
int sd_set_options(void);

/* Closes the port; later calls fail with EBADF until the next sd_setup. */
void sd_kill(void);

/* ---- Transfers ---------------------------------------------------------- */

/* Writes count bytes of buf. With sd_blocking 0: one write(), its result
 * unchanged (a short count, or -1 with EAGAIN when the queue is full).
 * Otherwise loops until all count bytes are written and returns count; each
 * failed call is reported as "uartlink::write" and retried. Gives up after
 * SD_MAX_STALLED_CALLS consecutive stalled calls (see above) and returns the
 * bytes written so far, or -1 if none, with errno of the last failure.
 * A negative count fails with -1 and EINVAL. */
int sd_writen(const void *buf, int count);

/* Reads count bytes into buf, with the same two modes as sd_writen (reports
 * as "uartlink::read"). A stalled looping read that ends on a hung-up line
 * or at the end of a file (read() returning 0) sets errno to EIO. A negative
 * count fails with -1 and EINVAL. */
int sd_readn(void *buf, int count);

/* Returns sd_writen() of the bytes of str without its terminator. */
int sd_write(const char *str);

/* Returns sd_readn() into sd_data for count bytes; a count above
 * SD_DATA_SIZE reads SD_DATA_SIZE and leaves the rest waiting. No terminator
 * is added. A negative count fails with -1 and EINVAL. */
int sd_read(int count);

/* ---- Descriptor mode ---------------------------------------------------- */

/* Clears O_NONBLOCK. Returns the flag word applied (also stored in sd_flags),
 * or -1: perror "uartlink::set_blocking get\n" if reading the flags failed,
 * then "uartlink::set_blocking set \n" if writing them failed. */
int sd_set_blocking(void);

/* Sets O_NONBLOCK. Returns the flag word applied (also stored in sd_flags),
 * or -1 with the reports "uartlink::set_nonblocking get\n" and
 * "uartlink::set_nonblocking set \n" as for sd_set_blocking. */
int sd_set_nonblocking(void);

/* ---- Line speed --------------------------------------------------------- */

/* Returns the output speed in bits per second: 0, 300, 1200, 2400, 4800,
 * 9600, 19200, 38400 or 57600 for those codes, 115200 for every other code
 * (B600, B230400, ...). A failed reload of the settings goes unnoticed: the
 * speed is then taken from sd_options as it stands. */
int sd_get_speed(void);

/* Sets both speeds to the largest of 0, 300, 1200, ..., 57600, 115200 that
 * bps is not below (below 300 gives B0, which hangs the line up). Returns
 * sd_set_options(): 0, or -1 with errno (ENOTTY for a file). A failing speed
 * setter is reported as "Failed setting input speed\n" or
 * "Failed setting output speed\n" and does not stop the call. */
int sd_set_speed(int bps);

#ifdef __cplusplus
}
#endif

#endif /* UARTLINK_H */
