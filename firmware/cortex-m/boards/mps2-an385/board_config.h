/*
 * ARM's MPS2 FPGA board with the AN385 image (a Cortex-M3 with the CMSDK
 * peripherals), and qemu's mps2-an385. Only #defines of plain numbers:
 * board.ld is run through the C preprocessor with this header as well.
 */
#ifndef BOARD_CONFIG_H
#define BOARD_CONFIG_H

#define BOARD_CPU "cortex-m3"      /* for -mcpu */
#define BOARD_CLOCK_HZ 25000000    /* the FPGA's 25 MHz system clock */
#define BOARD_UART_BASE 0x40004000 /* CMSDK APB UART0 */
#define BOARD_UART_IRQ 0           /* UART0's receive interrupt */
#define BOARD_IRQ_COUNT 32

#define BOARD_FLASH_BASE 0x00000000 /* ZBT SSRAM1, where the code runs */
#define BOARD_FLASH_SIZE (4 * 1024 * 1024)
#define BOARD_RAM_BASE 0x20000000 /* ZBT SSRAM2 and 3 */
#define BOARD_RAM_SIZE (4 * 1024 * 1024)

#endif /* BOARD_CONFIG_H */
