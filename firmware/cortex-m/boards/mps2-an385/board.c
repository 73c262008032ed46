/*
 * The board file for ARM's MPS2 with the AN385 image (and qemu's
 * mps2-an385): UART0 of the CMSDK APB peripherals at 115200 from the
 * 25 MHz system clock, which needs no setting up. The CMSDK UART has no
 * FIFO, only a one-byte buffer each way, and its own interrupt for the
 * receiver (number 0 on the AN385).
 */
#include "board.h"
#include "board_config.h"
#include "cortex_m.h"
#include "rx_ring.h"

#define REG(addr) (*(volatile uint32_t *)(addr))

/* CMSDK APB UART (Cortex-M System Design Kit TRM, ARM DDI 0479) */
#define UART_DATA REG(BOARD_UART_BASE + 0x000)
#define UART_STATE REG(BOARD_UART_BASE + 0x004)
#define UART_CTRL REG(BOARD_UART_BASE + 0x008)
#define UART_INTCLEAR REG(BOARD_UART_BASE + 0x00C) /* INTSTATUS on read */
#define UART_BAUDDIV REG(BOARD_UART_BASE + 0x010)
#define STATE_TXFULL (1u << 0)
#define STATE_RXFULL (1u << 1)
#define CTRL_TXEN (1u << 0)
#define CTRL_RXEN (1u << 1)
#define CTRL_RXINTEN (1u << 3)
#define INT_RX (1u << 1)

/* The divisor is clock / baud, at least 16 (25 MHz: 217). */
#define BAUD 115200u
#define BAUD_DIVISOR ((BOARD_CLOCK_HZ + BAUD / 2) / BAUD)
_Static_assert(BAUD_DIVISOR >= 16,
               "the CMSDK UART needs a divisor of 16 or more");

static rx_ring rx;
/* Set by the handler when it masked the receive interrupt for a full
 * ring; cleared by board_uart_getc before it unmasks. */
static volatile int rx_paused;

void board_init(void)
{
    UART_CTRL = 0;
    UART_BAUDDIV = BAUD_DIVISOR;
    UART_INTCLEAR = INT_RX;
    UART_CTRL = CTRL_TXEN | CTRL_RXEN | CTRL_RXINTEN;
    nvic_enable_irq(BOARD_UART_IRQ);
}

/* Cleared before the buffer is read, so that a byte arriving after the
 * read raises the interrupt anew. With the ring full the byte stays in the
 * UART's buffer, and a sender that waits for it (qemu) waits. */
void board_uart_irq_handler(void)
{
    UART_INTCLEAR = INT_RX;
    while (UART_STATE & STATE_RXFULL) {
        if (rx_ring_full(&rx)) {
            UART_CTRL &= ~CTRL_RXINTEN;
            rx_paused = 1;
            return;
        }
        rx_ring_put(&rx, (uint8_t)UART_DATA);
    }
}

int board_uart_getc(uint8_t *byte)
{
    if (rx_ring_empty(&rx))
        return 0;
    *byte = rx_ring_take(&rx);
    if (rx_paused) {
        rx_paused = 0;
        UART_CTRL |= CTRL_RXINTEN;
        /* The byte left in the buffer raised nothing while masked: run
         * the handler once to take it. */
        nvic_set_pending_irq(BOARD_UART_IRQ);
    }
    return 1;
}

void board_uart_write(const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        while (UART_STATE & STATE_TXFULL)
            ;
        UART_DATA = bytes[i];
    }
}

void board_wait_for_input(void) { sleep_until_received(&rx); }
