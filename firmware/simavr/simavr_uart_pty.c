/*
 * simavr-uart-pty - runs an AVR firmware on simavr with its USART0 joined
 * to a pseudo-terminal, in real time.
 *
 *   simavr-uart-pty --firmware ELF [--mcu NAME] [--freq HZ]
 *                   [--tx-log FILE] [--pulses FILE] [--cycles FILE]
 *
 * Prints "pty /dev/pts/N" on standard output once the line is open, then
 * runs until SIGINT or SIGTERM and exits 0. The firmware's bytes go to the
 * pty as the emulated USART sends them, at its baud rate on the emulated
 * clock; bytes written to the pty are fed to the USART while its receive
 * queue has room (simavr signals XON/XOFF), so none are lost however fast
 * they come. The emulated clock is held to the wall clock: a busy-looping
 * sketch costs the host only what emulating it in real time costs, and the
 * line's timing is what a real board's would be.
 *
 * --tx-log FILE gets a copy of every byte the firmware sends.
 *
 * --pulses FILE logs Timer1's two outputs, the servo pins of an Uno or
 * Nano: one line per high pulse on pin 9 (OC1A, PB1) or pin 10 (OC1B,
 * PB2), and one for each new value the firmware writes to the compare
 * register of either, flushed at once, times on the emulated clock:
 *   pulse pin=9 start_us=T width_us=W
 *   ocr1a value=N at_us=T           (ocr1b for pin 10)
 * simavr 1.6 places a pin's edges from the compare value the timer had
 * when its mode or clock was last set, so in fast PWM the pin shows the
 * first pulse width only; the register lines show every later one.
 *
 * --cycles FILE gets, at exit, the emulated cycles summed per function of
 * the ELF file's symbol table (the address of each instruction decides),
 * and the whole 12-byte frames fed to the USART; one line a function that
 * ran, by address, and one for cycles outside every function, if any
 * (cycle_profile.h says what each field counts):
 *   cycles total=N frames=N rx_bytes=N tx_bytes=N
 *   function name=SYMBOL cycles=N calls=N least=N beyond_least=N
 *   function name=? cycles=N
 *
 * Exit status: 0 after SIGINT or SIGTERM; 1 when the firmware crashes or
 * stops; 2 for a bad command line or a set-up that failed.
 */
#define _DEFAULT_SOURCE

#include <simavr/avr_ioport.h>
#include <simavr/avr_timer.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>

#include "cycle_profile.h"

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#define SLICE_US 1000 /* emulated time between looks at the pty and clock */

static const char usage_line[] =
    "usage: simavr-uart-pty --firmware ELF [--mcu NAME] [--freq HZ] "
    "[--tx-log FILE] [--pulses FILE] [--cycles FILE] [--help]\n";

struct options {
    const char *firmware;
    const char *mcu;
    unsigned long freq;
    const char *tx_log;
    const char *pulses;
    const char *cycles;
};

/* One output of Timer1: its Arduino pin, its bit of port B, its compare
 * register. */
struct servo_pin {
    int arduino_pin;
    int port_b_bit;
    const char *compare_name;
    int pwm_irq; /* TIMER_IRQ_OUT_PWMn */
};

static const struct servo_pin servo_pins[] = {
    {9, 1, "ocr1a", TIMER_IRQ_OUT_PWM0},
    {10, 2, "ocr1b", TIMER_IRQ_OUT_PWM1},
};
#define SERVO_PINS (sizeof servo_pins / sizeof servo_pins[0])

struct harness;

/* What a pin's callbacks need: the harness, and which pin. */
struct pin_watch {
    struct harness *h;
    const struct servo_pin *pin;
    avr_cycle_count_t start;
    int high;
};

struct harness {
    avr_t *avr;
    int master, slave;
    avr_irq_t *uart_in;
    FILE *tx_log;
    int rx_room; /* the USART's receive queue takes bytes (XON) */
    FILE *pulses;
    struct pin_watch watches[SERVO_PINS];
    struct cycle_profile *profile; /* with --cycles */
    FILE *cycles;
    uint64_t rx_bytes, tx_bytes;
};

static volatile sig_atomic_t stop_requested;

static void on_stop(int sig)
{
    (void)sig;
    stop_requested = 1;
}

static int usage_error(const char *what)
{
    fprintf(stderr, "simavr-uart-pty: %s\n%s", what, usage_line);
    return -1;
}

/* Returns 1 to run, 0 after --help, -1 after a usage error. */
static int parse_options(int argc, char **argv, struct options *opt)
{
    static const struct option longs[] = {
        {"firmware", required_argument, NULL, 'f'},
        {"mcu", required_argument, NULL, 'm'},
        {"freq", required_argument, NULL, 'F'},
        {"tx-log", required_argument, NULL, 't'},
        {"pulses", required_argument, NULL, 'p'},
        {"cycles", required_argument, NULL, 'c'},
        {"help", no_argument, NULL, 'h'},
        {NULL, 0, NULL, 0}};
    *opt = (struct options){.mcu = "atmega328p", .freq = 16000000};
    int c;
    char *end;
    opterr = 0;
    while ((c = getopt_long(argc, argv, ":", longs, NULL)) != -1) {
        switch (c) {
        case 'f':
            opt->firmware = optarg;
            break;
        case 'm':
            opt->mcu = optarg;
            break;
        case 'F':
            errno = 0;
            opt->freq = strtoul(optarg, &end, 10);
            if (*optarg < '1' || *optarg > '9' || *end || errno)
                return usage_error("--freq needs a frequency in Hz");
            break;
        case 't':
            opt->tx_log = optarg;
            break;
        case 'p':
            opt->pulses = optarg;
            break;
        case 'c':
            opt->cycles = optarg;
            break;
        case 'h':
            fputs(usage_line, stdout);
            return 0;
        case ':':
            return usage_error("an option needs an argument");
        default:
            return usage_error("unknown option");
        }
    }
    if (optind < argc)
        return usage_error("unexpected argument");
    if (!opt->firmware)
        return usage_error("--firmware ELF is needed");
    return 1;
}

static void on_uart_output(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    struct harness *h = param;
    uint8_t byte = (uint8_t)value;
    h->tx_bytes++;
    /* The pty's buffer is large; a reader that stopped reading loses
     * bytes here as a real line would. */
    if (write(h->master, &byte, 1) != 1 && errno != EAGAIN)
        perror("simavr-uart-pty: pty");
    if (h->tx_log) {
        fputc(byte, h->tx_log);
        fflush(h->tx_log);
    }
}

static void on_uart_xon(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    (void)value;
    ((struct harness *)param)->rx_room = 1;
}

static void on_uart_xoff(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    (void)value;
    ((struct harness *)param)->rx_room = 0;
}

static double cycles_to_us(const avr_t *avr, avr_cycle_count_t cycles)
{
    return (double)cycles * 1e6 / avr->frequency;
}

static void on_pulse_pin(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    struct pin_watch *w = param;
    const avr_t *avr = w->h->avr;
    int high = value != 0;
    if (high == w->high)
        return;
    w->high = high;
    if (high) {
        w->start = avr->cycle;
    } else if (w->start) {
        fprintf(w->h->pulses, "pulse pin=%d start_us=%.1f width_us=%.1f\n",
                w->pin->arduino_pin, cycles_to_us(avr, w->start),
                cycles_to_us(avr, avr->cycle - w->start));
        fflush(w->h->pulses);
    }
}

static void on_compare(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    struct pin_watch *w = param;
    fprintf(w->h->pulses, "%s value=%u at_us=%.1f\n", w->pin->compare_name,
            (unsigned)value, cycles_to_us(w->h->avr, w->h->avr->cycle));
    fflush(w->h->pulses);
}

/* A raw line, both ends non-blocking; the slave stays open so that the
 * pty keeps what the firmware sends until a reader comes. */
static int open_line(struct harness *h, char *name, size_t name_size)
{
    if (openpty(&h->master, &h->slave, NULL, NULL, NULL) != 0) {
        perror("simavr-uart-pty: openpty");
        return -1;
    }
    struct termios t;
    if (tcgetattr(h->slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(h->slave, TCSANOW, &t);
    }
    fcntl(h->master, F_SETFL, fcntl(h->master, F_GETFL) | O_NONBLOCK);
    const char *slave_name = ttyname(h->slave);
    if (!slave_name || strlen(slave_name) >= name_size) {
        fputs("simavr-uart-pty: no name for the pty\n", stderr);
        return -1;
    }
    strcpy(name, slave_name);
    return 0;
}

static int setup_avr(struct harness *h, const struct options *opt)
{
    elf_firmware_t fw;
    memset(&fw, 0, sizeof fw);
    if (access(opt->firmware, R_OK) != 0 ||
        elf_read_firmware(opt->firmware, &fw) != 0) {
        fprintf(stderr, "simavr-uart-pty: %s: not a readable AVR ELF file\n",
                opt->firmware);
        return -1;
    }
    h->avr = avr_make_mcu_by_name(opt->mcu);
    if (!h->avr) {
        fprintf(stderr, "simavr-uart-pty: simavr knows no part '%s'\n",
                opt->mcu);
        return -1;
    }
    avr_init(h->avr);
    h->avr->frequency = opt->freq;
    avr_load_firmware(h->avr, &fw);
    h->avr->frequency = opt->freq; /* the ELF carries no clock of its own */

    /* The USART's bytes to the pty only: no echo on the console, and no
     * host sleeps while the firmware polls the receiver. */
    uint32_t flags = 0;
    avr_ioctl(h->avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(uint32_t)(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(h->avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

    h->uart_in =
        avr_io_getirq(h->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(
        avr_io_getirq(h->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
        on_uart_output, h);
    avr_irq_register_notify(
        avr_io_getirq(h->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
        on_uart_xon, h);
    avr_irq_register_notify(
        avr_io_getirq(h->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
        on_uart_xoff, h);
    h->rx_room = 1;

    if (opt->tx_log && !(h->tx_log = fopen(opt->tx_log, "wb"))) {
        fprintf(stderr, "simavr-uart-pty: %s: %s\n", opt->tx_log,
                strerror(errno));
        return -1;
    }
    if (opt->cycles) {
        if (!(h->profile = cycle_profile_open(opt->firmware)))
            return -1;
        if (!(h->cycles = fopen(opt->cycles, "w"))) {
            fprintf(stderr, "simavr-uart-pty: %s: %s\n", opt->cycles,
                    strerror(errno));
            return -1;
        }
    }
    if (opt->pulses) {
        h->pulses = fopen(opt->pulses, "w");
        if (!h->pulses) {
            fprintf(stderr, "simavr-uart-pty: %s: %s\n", opt->pulses,
                    strerror(errno));
            return -1;
        }
        for (size_t i = 0; i < SERVO_PINS; i++) {
            struct pin_watch *w = &h->watches[i];
            w->h = h;
            w->pin = &servo_pins[i];
            avr_irq_t *pin = avr_io_getirq(h->avr, AVR_IOCTL_IOPORT_GETIRQ('B'),
                                           w->pin->port_b_bit);
            avr_irq_t *compare = avr_io_getirq(
                h->avr, AVR_IOCTL_TIMER_GETIRQ('1'), w->pin->pwm_irq);
            if (!pin || !compare) {
                fprintf(stderr, "simavr-uart-pty: %s has no Timer1 on port B\n",
                        opt->mcu);
                return -1;
            }
            avr_irq_register_notify(pin, on_pulse_pin, w);
            avr_irq_register_notify(compare, on_compare, w);
        }
    }
    return 0;
}

/* Moves bytes from the pty into the USART while it has room. */
static void feed_input(struct harness *h)
{
    uint8_t byte;
    while (h->rx_room && read(h->master, &byte, 1) == 1) {
        avr_raise_irq(h->uart_in, byte);
        h->rx_bytes++;
    }
}

static double wall_us(const struct timespec *since)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since->tv_sec) * 1e6 +
           (now.tv_nsec - since->tv_nsec) / 1e3;
}

/* Returns the exit status. */
static int run(struct harness *h)
{
    const avr_cycle_count_t slice =
        (avr_cycle_count_t)h->avr->frequency / (1000000 / SLICE_US);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!stop_requested) {
        const avr_cycle_count_t until = h->avr->cycle + slice;
        while (h->avr->cycle < until) {
            const avr_flashaddr_t pc = h->avr->pc; /* a byte address */
            const avr_cycle_count_t before = h->avr->cycle;
            int state = avr_run(h->avr);
            if (h->profile)
                cycle_profile_add(h->profile, pc, h->avr->cycle - before);
            if (state == cpu_Done || state == cpu_Crashed) {
                fprintf(stderr, "simavr-uart-pty: the firmware %s\n",
                        state == cpu_Done ? "stopped" : "crashed");
                return 1;
            }
        }
        feed_input(h);
        double ahead = cycles_to_us(h->avr, h->avr->cycle) - wall_us(&start);
        if (ahead > 0)
            usleep((useconds_t)ahead);
    }
    return 0;
}

int main(int argc, char **argv)
{
    struct options opt;
    int parsed = parse_options(argc, argv, &opt);
    if (parsed <= 0)
        return parsed == 0 ? 0 : 2;

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);

    static struct harness h;
    char name[64];
    if (setup_avr(&h, &opt) != 0 || open_line(&h, name, sizeof name) != 0)
        return 2;
    printf("pty %s\n", name);
    fflush(stdout);

    int status = run(&h);
    if (h.profile) {
        if (cycle_profile_write(h.profile, h.cycles, h.rx_bytes, h.tx_bytes) !=
                0 ||
            fclose(h.cycles) != 0) {
            fprintf(stderr, "simavr-uart-pty: %s: %s\n", opt.cycles,
                    strerror(errno));
            status = 1;
        }
        cycle_profile_free(h.profile);
    }
    avr_terminate(h.avr);
    if (h.pulses)
        fclose(h.pulses);
    if (h.tx_log)
        fclose(h.tx_log);
    close(h.slave);
    close(h.master);
    return status;
}
