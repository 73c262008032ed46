/*
 * board - what the peer firmware needs from its microcontroller, and the
 * only part that knows the registers. Porting the firmware to another
 * Cortex-M part means rewriting board_*.c (and the memory sizes in the
 * linker script) against this interface; startup.c and main.c stay.
 *
 *   board_init             clocks, UART pins, UART at 115200 8N1, receive
 *                          interrupt on
 *   board_uart_getc        take one received byte, if there is one
 *   board_uart_write       send bytes, waiting while the transmitter is full
 *   board_wait_for_input   sleep (WFI) until a byte may have arrived
 *   board_uart_irq_handler the UART's interrupt handler
 *
 * Received bytes go from the UART to a ring buffer in the interrupt
 * handler. While the ring is full the handler masks the receive interrupt
 * and leaves further bytes in the UART's FIFO, so that nothing is dropped
 * however fast the line feeds bytes; board_uart_getc unmasks it once there
 * is room again.
 */
#ifndef BOARD_H
#define BOARD_H

#include <stddef.h>
#include <stdint.h>

/* The UART's interrupt number (its vector is 16 + this): UART0 of the
 * LM3S6965. */
#define BOARD_UART_IRQ 5

void board_init(void);

/* Returns 1 and sets *byte when a received byte was waiting, else 0. */
int board_uart_getc(uint8_t *byte);

void board_uart_write(const uint8_t *bytes, size_t n);

/* Returns after an interrupt, at once if a byte is already waiting. */
void board_wait_for_input(void);

void board_uart_irq_handler(void);

#endif /* BOARD_H */
