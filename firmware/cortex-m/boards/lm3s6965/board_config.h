/*
 * The TI Stellaris LM3S6965 (EK-LM3S6965, and qemu's lm3s6965evb). Only
 * #defines of plain numbers: board.ld is run through the C preprocessor
 * with this header as well.
 */
#ifndef BOARD_CONFIG_H
#define BOARD_CONFIG_H

#define BOARD_CPU "cortex-m3"      /* for -mcpu */
#define BOARD_CLOCK_HZ 8000000     /* the main crystal, without the PLL */
#define BOARD_UART_BASE 0x4000C000 /* UART0, on PA0 (RX) and PA1 (TX) */
#define BOARD_UART_IRQ 5           /* UART0 */
#define BOARD_IRQ_COUNT 44         /* the data sheet's interrupts 0-43 */

#define BOARD_FLASH_BASE 0x00000000
#define BOARD_FLASH_SIZE (256 * 1024)
#define BOARD_RAM_BASE 0x20000000
#define BOARD_RAM_SIZE (64 * 1024)

#endif /* BOARD_CONFIG_H */
