/*
 * board - what the peer firmware needs from its microcontroller, and the
 * only part that knows the registers. A board is a folder under boards/
 * (or anywhere, given to the build as PEER_BOARD) holding three files:
 *
 *   board.c          these five functions, for the part's clock and UART
 *   board_config.h   BOARD_CPU (for -mcpu), BOARD_UART_IRQ, BOARD_IRQ_COUNT,
 *                    the memory map (BOARD_FLASH_BASE, _SIZE, BOARD_RAM_…) and
 *                    whatever else the board file wants named once
 *   board.ld         the linker script: the memory map, then the shared
 *                    INCLUDE sections.ld
 *
 * startup.c, main.c and this interface stay as they are.
 *
 *   board_init             clocks, UART pins, UART at 115200 8N1, receive
 *                          interrupt on
 *   board_uart_getc        take one received byte, if there is one
 *   board_uart_write       send bytes, waiting while the transmitter is full
 *   board_wait_for_input   sleep (WFI) until a byte may have arrived
 *   board_uart_irq_handler the UART's receive interrupt handler, placed in
 *                          the vector table at 16 + BOARD_UART_IRQ
 *
 * Received bytes go from the UART to a ring buffer in the interrupt
 * handler. While the ring is full the handler masks the receive interrupt
 * and leaves further bytes in the UART (its FIFO, or its one-byte
 * buffer), so that nothing is dropped however fast an emulator feeds
 * bytes; board_uart_getc unmasks it once there is room again. On a real
 * line the UART itself overruns once its FIFO is full, so the main loop
 * must take bytes in time (docs/peer-firmware.md gives the figures).
 */
#ifndef BOARD_H
#define BOARD_H

#include <stddef.h>
#include <stdint.h>

void board_init(void);

/* Returns 1 and sets *byte when a received byte was waiting, else 0. */
int board_uart_getc(uint8_t *byte);

void board_uart_write(const uint8_t *bytes, size_t n);

/* Returns after an interrupt, at once if a byte is already waiting. */
void board_wait_for_input(void);

void board_uart_irq_handler(void);

#endif /* BOARD_H */
