/*
 * Start-up of the peer firmware on a Cortex-M3: the vector table, and the
 * reset handler that sets up the C run-time (initialised data copied from
 * flash, zeroed bss) before main. Symbols of the linker script name the
 * memory.
 */
#include "board.h"

#include <stdint.h>

extern uint32_t _data_start, _data_end, _data_load, _bss_start, _bss_end;
extern uint32_t _stack_top;

int main(void);
void reset_handler(void);

/* Faults and interrupts nobody asked for stop here, where a debugger
 * finds them. */
static void unexpected_handler(void)
{
    for (;;)
        ;
}

typedef void (*vector)(void);

/* The 16 entries of the core, then the device's interrupts up to the
 * UART's; no other interrupt is ever enabled. */
__attribute__((section(".vectors"),
               used)) static const vector vectors[16 + BOARD_UART_IRQ + 1] = {
    [0] = (vector)&_stack_top,
    [1] = reset_handler,
    [2 ... 15] = unexpected_handler,
    [16 ... 16 + BOARD_UART_IRQ - 1] = unexpected_handler,
    [16 + BOARD_UART_IRQ] = board_uart_irq_handler,
};

void reset_handler(void)
{
    uint32_t *from = &_data_load, *to = &_data_start;
    while (to < &_data_end)
        *to++ = *from++;
    for (to = &_bss_start; to < &_bss_end;)
        *to++ = 0;
    main();
    for (;;)
        ;
}
