/*
 * The board file for the TI Stellaris LM3S6965 (EK-LM3S6965, and qemu's
 * lm3s6965evb): system clock from the 8 MHz main crystal without the PLL,
 * UART0 on PA0 (RX) and PA1 (TX), a PL011-type UART with 16-byte FIFOs.
 */
#include "board.h"
#include "board_config.h"
#include "cortex_m.h"
#include "rx_ring.h"

#define REG(addr) (*(volatile uint32_t *)(addr))

/* System control */
#define SYSCTL_RCC REG(0x400FE060)
#define SYSCTL_RCGC1 REG(0x400FE104)
#define SYSCTL_RCGC2 REG(0x400FE108)
#define RCC_MOSCDIS (1u << 0)
#define RCC_OSCSRC_MASK (3u << 4)
#define RCC_XTAL_MASK (0xFu << 6)
#define RCC_XTAL_8MHZ (0xEu << 6)
#define RCC_BYPASS (1u << 11)
#define RCC_USESYSDIV (1u << 22)
#define RCGC1_UART0 (1u << 0)
#define RCGC2_GPIOA (1u << 0)

/* GPIO port A */
#define GPIOA_AFSEL REG(0x40004420)
#define GPIOA_DEN REG(0x4000451C)
#define PINS_UART0 0x3u /* PA0, PA1 */

/* UART0 */
#define UART0_DR REG(BOARD_UART_BASE + 0x000)
#define UART0_FR REG(BOARD_UART_BASE + 0x018)
#define UART0_IBRD REG(BOARD_UART_BASE + 0x024)
#define UART0_FBRD REG(BOARD_UART_BASE + 0x028)
#define UART0_LCRH REG(BOARD_UART_BASE + 0x02C)
#define UART0_CTL REG(BOARD_UART_BASE + 0x030)
#define UART0_IFLS REG(BOARD_UART_BASE + 0x034)
#define UART0_IM REG(BOARD_UART_BASE + 0x038)
#define UART0_ICR REG(BOARD_UART_BASE + 0x044)
#define FR_RXFE (1u << 4)
#define FR_TXFF (1u << 5)
#define LCRH_FEN (1u << 4)
#define LCRH_WLEN_8 (3u << 5)
#define CTL_UARTEN (1u << 0)
#define CTL_TXE (1u << 8)
#define CTL_RXE (1u << 9)
#define IFLS_RX_MASK (7u << 3)
#define IFLS_RX_1_8 (0u << 3) /* receive interrupt at 2 of 16 bytes */
#define INT_RX (1u << 4)      /* FIFO reached its level */
#define INT_RT (1u << 6)      /* bytes waiting, line quiet for 32 bits */

/* The divisor clock / (16 * baud) in 64ths, rounded: its integer part
 * and its fraction (8 MHz: 4.3403, 4 and 22/64). */
#define BAUD 115200u
#define BAUD_DIV_64THS ((BOARD_CLOCK_HZ * 4u + BAUD / 2) / BAUD)

static rx_ring rx;
/* Set by the handler when it masked the receive interrupt for a full
 * ring; cleared by board_uart_getc before it unmasks. */
static volatile int rx_paused;

static void clock_from_main_crystal(void)
{
    /* The crystal is started first and given a moment while the core still
     * runs on the internal oscillator (the part has no ready flag for it
     * without the PLL); only then is the clock switched over to it. */
    SYSCTL_RCC &= ~RCC_MOSCDIS;
    for (volatile uint32_t i = 0; i < 50000u; i++)
        ;
    uint32_t rcc = SYSCTL_RCC;
    rcc &= ~(RCC_OSCSRC_MASK | RCC_XTAL_MASK | RCC_USESYSDIV);
    rcc |= RCC_XTAL_8MHZ | RCC_BYPASS;
    SYSCTL_RCC = rcc;
}

void board_init(void)
{
    clock_from_main_crystal();
    SYSCTL_RCGC1 |= RCGC1_UART0;
    SYSCTL_RCGC2 |= RCGC2_GPIOA;
    (void)SYSCTL_RCGC2; /* a few cycles before the peripherals answer */
    GPIOA_AFSEL |= PINS_UART0;
    GPIOA_DEN |= PINS_UART0;

    UART0_CTL = 0;
    UART0_IBRD = BAUD_DIV_64THS / 64;
    UART0_FBRD = BAUD_DIV_64THS % 64;
    UART0_LCRH = LCRH_WLEN_8 | LCRH_FEN; /* 8N1, FIFOs on */
    /* The lowest receive level, 2 bytes: a 12-byte frame that starts on
     * an empty FIFO ends on a level interrupt, so its last byte is taken
     * at once rather than after the 32-bit receive timeout (0.28 ms). A
     * byte left over by an odd count still comes with the timeout. */
    UART0_IFLS = (UART0_IFLS & ~IFLS_RX_MASK) | IFLS_RX_1_8;
    UART0_IM = INT_RX | INT_RT;
    UART0_CTL = CTL_UARTEN | CTL_TXE | CTL_RXE;
    nvic_enable_irq(BOARD_UART_IRQ);
}

/* The interrupt is cleared before the FIFO is drained: a PL011 (qemu's
 * at least) raises it again only when a new byte arrives after that, so a
 * byte that comes in while draining is either taken by this loop or raises
 * the interrupt anew. */
void board_uart_irq_handler(void)
{
    UART0_ICR = INT_RX | INT_RT;
    while (!(UART0_FR & FR_RXFE)) {
        if (rx_ring_full(&rx)) {
            UART0_IM &= ~(INT_RX | INT_RT);
            rx_paused = 1;
            return;
        }
        rx_ring_put(&rx, (uint8_t)UART0_DR);
    }
}

int board_uart_getc(uint8_t *byte)
{
    if (rx_ring_empty(&rx))
        return 0;
    *byte = rx_ring_take(&rx);
    if (rx_paused) {
        rx_paused = 0;
        UART0_IM |= INT_RX | INT_RT;
        /* The FIFO may have filled while masked without raising anything
         * new: run the handler once to drain it. */
        nvic_set_pending_irq(BOARD_UART_IRQ);
    }
    return 1;
}

void board_uart_write(const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        while (UART0_FR & FR_TXFF)
            ;
        UART0_DR = bytes[i];
    }
}

void board_wait_for_input(void) { sleep_until_received(&rx); }
