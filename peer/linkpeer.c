/*
 * linkpeer - a stand-in for the microcontroller at the far end of the
 * target link, for running and testing the tracker without the board.
 *
 * It decodes the target frames arriving on its line and answers each one
 * with a reply record:
 *   value1 = x1 - W/2                      offset of the largest blob from
 *                                          the frame centre, in pixels
 *   value2 = pan = clamp(pan + G * value1, -90, +90)
 *                                          a pan angle in degrees that
 *                                          follows the blob, starting at 0
 *                                          (kept when value1 is not finite)
 * with W from --frame-width (160) and G from --gain (0.05). The reply is
 * written before the frame's line is printed, so a reader that has seen the
 * line can read the reply at once.
 *
 * Standard output, one line each, flushed as it is written:
 *   ready path=PATH slave=NAME      the line is open (NAME: /dev/pts/N or
 *                                   the device; PATH: the link or device)
 *   frame N x1=X x2=X -> value1=V value2=V   frame N (from 1) answered
 *   frame N x1=X x2=X -> none                --silent: not answered
 *   frame N x1=X x2=X -> flood B             --flood: B random bytes sent
 *   hangup frames=N                 --hangup-after: the line was closed,
 *                                   once the tracker had read the last
 *                                   reply (or 1 s had passed)
 *   summary frames=N discarded_bytes=M replies=K flood_bytes=F
 *                                   last line, at exit (replies: records
 *                                   written whole)
 * Numbers are printed with "%.3f". Errors go to standard error.
 *
 * --hangup-after and --max-frames close the line only once the tracker has
 * read what was sent (or 1 s has passed), as a pty drops unread bytes.
 *
 * Exit status: 0 after SIGINT, SIGTERM or --max-frames; 1 when the line
 * fails while running (read error, device gone); 2 for a bad command line
 * or a line that cannot be set up.
 */
#define _DEFAULT_SOURCE

#include "peer_line.h"
#include "reply_rule.h"
#include "target_codec.h"

#include <errno.h>
#include <getopt.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FLOOD_MAX_BYTES 64 /* per frame received */
#define FLOOD_MAX_BURST 16 /* bytes per write */
#define POLL_TIMEOUT_MS 200
#define HANGUP_DRAIN_MS 1000 /* longest wait for the tracker to read */
#define HANGUP_DRAIN_STEP_MS 10

static const char usage_line[] =
    "usage: linkpeer (--pty PATH | --device DEV) [--frame-width W] "
    "[--gain G] [--silent | --flood [--seed S]] [--hangup-after N] "
    "[--max-frames N] [--help] [--version]\n";

static const char help_text[] =
    "Simulated link peer: decodes target frames, answers with reply records.\n"
    "\n"
    "  --pty PATH        make a pseudo-terminal and publish its slave as the\n"
    "                    symlink PATH (an existing symlink is replaced, any\n"
    "                    other file refused); PATH is removed at exit\n"
    "  --device DEV      use the serial device DEV, set to 115200 8N1 raw\n"
    "  --frame-width W   frame width in pixels for the reply rule (160)\n"
    "  --gain G          pan gain for the reply rule (0.05)\n"
    "  --silent          decode and print, send no replies\n"
    "  --flood           send 1..64 random bytes in bursts of 1..16 per frame\n"
    "                    instead of a reply\n"
    "  --seed S          seed of the flood bytes (1)\n"
    "  --hangup-after N  close the line after answering frame N, once that\n"
    "                    reply is read (at most 1 s later); then wait for\n"
    "                    SIGINT/SIGTERM\n"
    "  --max-frames N    exit 0 after answering frame N, once that reply\n"
    "                    is read (at most 1 s later)\n"
    "  --version         print the version and exit\n"
    "\n"
    "Reply to each frame (x1, x2): value1 = x1 - W/2;\n"
    "value2 = pan, where pan (from 0) += G * value1, clamped to +-90\n"
    "(pan is kept when value1 is not finite).\n"
    "\n"
    "Standard output, one line each:\n"
    "  ready path=PATH slave=NAME\n"
    "  frame N x1=X x2=X -> value1=V value2=V   (or '-> none', '-> flood B')\n"
    "  hangup frames=N\n"
    "  summary frames=N discarded_bytes=M replies=K flood_bytes=F\n"
    "Exit status: 0 on SIGINT/SIGTERM or --max-frames, 1 when the line fails,\n"
    "2 for a bad command line or a line that cannot be set up.\n";

struct options {
    const char *pty_path;
    const char *device;
    double frame_width;
    double gain;
    int silent;
    int flood;
    uint32_t seed;
    unsigned long hangup_after; /* 0: never */
    unsigned long max_frames;   /* 0: no limit */
};

struct peer {
    struct options opt;
    peer_line line;
    tc_decoder decoder;
    reply_rule rule;
    uint32_t rng;
    unsigned long replies;
    unsigned long flood_bytes;
    int done;
};

static volatile sig_atomic_t stop_requested;

static void on_stop_signal(int sig)
{
    (void)sig;
    stop_requested = 1;
}

/* No SA_RESTART: a signal wakes poll() with EINTR and the loop sees it. */
static void install_stop_handlers(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);
    signal(SIGPIPE, SIG_IGN);
}

static int usage_error(const char *fmt, const char *what)
{
    fputs("linkpeer: ", stderr);
    fprintf(stderr, fmt, what);
    fputc('\n', stderr);
    fputs(usage_line, stderr);
    return -1;
}

static int parse_real(const char *name, const char *s, double *out)
{
    char *end;
    errno = 0;
    double v = strtod(s, &end);
    if (*s == '\0' || *end != '\0' || errno != 0 || !isfinite(v))
        return usage_error("%s needs a finite number", name);
    *out = v;
    return 0;
}

static int parse_unsigned(const char *name, const char *s, unsigned long max,
                          unsigned long min, unsigned long *out)
{
    char *end;
    errno = 0;
    unsigned long long v = strtoull(s, &end, 10);
    if (*s < '0' || *s > '9' || *end != '\0' || errno != 0 || v > max ||
        v < min)
        return usage_error(min > 0 ? "%s needs a whole number of at least 1"
                                   : "%s needs a whole number",
                           name);
    *out = (unsigned long)v;
    return 0;
}

/* Returns 1 to run, 0 after --help or --version, -1 after a usage error. */
static int parse_options(int argc, char **argv, struct options *opt)
{
    enum {
        O_PTY = 1,
        O_DEVICE,
        O_WIDTH,
        O_GAIN,
        O_SILENT,
        O_FLOOD,
        O_SEED,
        O_HANGUP,
        O_MAX,
        O_HELP,
        O_VERSION
    };
    static const struct option longs[] = {
        {"pty", required_argument, NULL, O_PTY},
        {"device", required_argument, NULL, O_DEVICE},
        {"frame-width", required_argument, NULL, O_WIDTH},
        {"gain", required_argument, NULL, O_GAIN},
        {"silent", no_argument, NULL, O_SILENT},
        {"flood", no_argument, NULL, O_FLOOD},
        {"seed", required_argument, NULL, O_SEED},
        {"hangup-after", required_argument, NULL, O_HANGUP},
        {"max-frames", required_argument, NULL, O_MAX},
        {"help", no_argument, NULL, O_HELP},
        {"version", no_argument, NULL, O_VERSION},
        {NULL, 0, NULL, 0}};
    *opt = (struct options){.frame_width = 160.0, .gain = 0.05, .seed = 1};
    unsigned long seed = 1;
    int c, bad = 0;
    opterr = 0;
    while (!bad && (c = getopt_long(argc, argv, ":", longs, NULL)) != -1) {
        switch (c) {
        case O_PTY:
            opt->pty_path = optarg;
            break;
        case O_DEVICE:
            opt->device = optarg;
            break;
        case O_WIDTH:
            bad = parse_real("--frame-width", optarg, &opt->frame_width);
            if (!bad && opt->frame_width <= 0)
                bad = usage_error("%s must be above 0", "--frame-width");
            break;
        case O_GAIN:
            bad = parse_real("--gain", optarg, &opt->gain);
            break;
        case O_SILENT:
            opt->silent = 1;
            break;
        case O_FLOOD:
            opt->flood = 1;
            break;
        case O_SEED:
            bad = parse_unsigned("--seed", optarg, UINT32_MAX, 0, &seed);
            break;
        case O_HANGUP:
            bad = parse_unsigned("--hangup-after", optarg, UINT32_MAX, 1,
                                 &opt->hangup_after);
            break;
        case O_MAX:
            bad = parse_unsigned("--max-frames", optarg, UINT32_MAX, 1,
                                 &opt->max_frames);
            break;
        case O_HELP:
            fputs(help_text, stdout);
            return 0;
        case O_VERSION:
            printf("linkpeer %s\n", HUESPOT_VERSION);
            return 0;
        case ':':
            bad =
                usage_error("option '%s' needs an argument", argv[optind - 1]);
            break;
        default:
            if (optopt) {
                char short_opt[3] = {'-', (char)optopt, '\0'};
                bad = usage_error("unknown option '%s'", short_opt);
            } else {
                bad = usage_error("unknown option '%s'", argv[optind - 1]);
            }
        }
    }
    if (bad)
        return -1;
    opt->seed = (uint32_t)seed;
    if (optind < argc)
        return usage_error("unexpected argument '%s'", argv[optind]);
    if (!opt->pty_path == !opt->device)
        return usage_error("%s", "give exactly one of --pty PATH and "
                                 "--device DEV");
    if (opt->silent && opt->flood)
        return usage_error("%s", "--silent and --flood exclude each other");
    return 1;
}

/* xorshift32: the same flood for the same seed on every libc. */
static uint32_t next_random(uint32_t *state)
{
    uint32_t x = *state ? *state : 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

/* Returns the number of bytes the line took. */
static unsigned send_flood(struct peer *p)
{
    unsigned total = 1 + next_random(&p->rng) % FLOOD_MAX_BYTES, sent = 0;
    while (sent < total) {
        uint8_t burst[FLOOD_MAX_BURST];
        unsigned n = 1 + next_random(&p->rng) % FLOOD_MAX_BURST;
        if (n > total - sent)
            n = total - sent;
        for (unsigned i = 0; i < n; i++)
            burst[i] = (uint8_t)next_random(&p->rng);
        ssize_t w = write(p->line.fd, burst, n);
        if (w <= 0)
            break;
        sent += (unsigned)w;
    }
    p->flood_bytes += sent;
    return sent;
}

/* A pty throws away the input its slave has not read when it hangs up, so
 * before closing the line on its own linkpeer waits until the tracker has
 * read what was sent to it, for HANGUP_DRAIN_MS at most. The held slave
 * descriptor shares the tracker's input queue, and poll() on it first moves
 * bytes still in transit into that queue: while it reports POLLIN, the
 * tracker has not read everything. */
static void wait_until_read(const struct peer *p)
{
    struct pollfd unread = {.fd = p->line.slave_hold, .events = POLLIN};
    for (int waited = 0; waited < HANGUP_DRAIN_MS && !stop_requested &&
                         p->line.slave_hold >= 0 && poll(&unread, 1, 0) == 1;
         waited += HANGUP_DRAIN_STEP_MS)
        poll(NULL, 0, HANGUP_DRAIN_STEP_MS);
}

/* Answers the frame on the line, then prints its line. */
static void answer_frame(struct peer *p, const tc_target *t)
{
    char answer[128];
    if (p->opt.silent) {
        strcpy(answer, "none");
    } else if (p->opt.flood) {
        snprintf(answer, sizeof answer, "flood %u", send_flood(p));
    } else {
        float value1, value2;
        reply_rule_answer(&p->rule, t->x1, &value1, &value2);
        uint8_t record[TC_REPLY_SIZE];
        tc_encode_reply(record, value1, value2);
        if (write(p->line.fd, record, sizeof record) == sizeof record)
            p->replies++;
        snprintf(answer, sizeof answer, "value1=%.3f value2=%.3f", value1,
                 value2);
    }
    printf("frame %lu x1=%.3f x2=%.3f -> %s\n",
           (unsigned long)p->decoder.frames, t->x1, t->x2, answer);
    fflush(stdout);

    unsigned long frames = p->decoder.frames;
    if (p->opt.hangup_after && frames == p->opt.hangup_after) {
        wait_until_read(p);
        peer_line_hang_up(&p->line);
        printf("hangup frames=%lu\n", frames);
        fflush(stdout);
    }
    if (p->opt.max_frames && frames >= p->opt.max_frames)
        p->done = 1;
}

/* Returns 0 when the line has nothing more now, -1 when it failed. */
static int take_input(struct peer *p)
{
    uint8_t buf[256];
    ssize_t n = read(p->line.fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    if (n <= 0) {
        fprintf(stderr, "linkpeer: %s: %s\n", p->line.name,
                n == 0 ? "line closed" : strerror(errno));
        return -1;
    }
    for (ssize_t i = 0; i < n && p->line.fd >= 0 && !p->done; i++) {
        tc_target t;
        if (tc_decoder_push(&p->decoder, buf[i], &t))
            answer_frame(p, &t);
    }
    return 0;
}

/* Returns the exit status. */
static int run(struct peer *p)
{
    while (!stop_requested && !p->done) {
        /* After a hang-up poll() has no descriptor and only waits. */
        struct pollfd pfd = {.fd = p->line.fd, .events = POLLIN};
        int r = poll(&pfd, 1, POLL_TIMEOUT_MS);
        if (r < 0 && errno != EINTR) {
            perror("linkpeer: poll");
            return 1;
        }
        if (r <= 0)
            continue;
        if (pfd.revents & POLLIN) {
            if (take_input(p) != 0)
                return 1;
        } else if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            fprintf(stderr, "linkpeer: %s: line hung up\n", p->line.name);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    static struct peer p;
    setvbuf(stdout, NULL, _IOLBF, 0);
    int parsed = parse_options(argc, argv, &p.opt);
    if (parsed <= 0)
        return parsed == 0 ? 0 : 2;
    p.rng = p.opt.seed;
    tc_decoder_init(&p.decoder);
    reply_rule_init(&p.rule, p.opt.frame_width, p.opt.gain);

    install_stop_handlers();
    char err[PATH_MAX + 128];
    int opened =
        p.opt.pty_path
            ? peer_line_open_pty(&p.line, p.opt.pty_path, err, sizeof err)
            : peer_line_open_device(&p.line, p.opt.device, err, sizeof err);
    if (opened != 0) {
        usage_error("%s", err);
        return 2;
    }
    printf("ready path=%s slave=%s\n",
           p.opt.pty_path ? p.opt.pty_path : p.opt.device, p.line.name);
    fflush(stdout);

    int status = run(&p);
    if (p.done)
        wait_until_read(&p);
    peer_line_close(&p.line);
    printf("summary frames=%lu discarded_bytes=%lu replies=%lu "
           "flood_bytes=%lu\n",
           (unsigned long)p.decoder.frames, (unsigned long)p.decoder.discarded,
           p.replies, p.flood_bytes);
    return status;
}
