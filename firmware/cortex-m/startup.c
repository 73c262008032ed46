/*
 * Start-up of the peer firmware on a Cortex-M: the vector table, and the
 * reset handler that sets up the C run-time (initialised data copied from
 * flash, zeroed bss) before main. Symbols of the linker script name the
 * memory; the board's board_config.h names its interrupts.
 *
 * Every exception has a handler of its CMSIS name, a weak alias of
 * Default_Handler: an application or a board file overrides one by
 * defining a function of that name. The device's interrupts all go to
 * Default_Handler except the UART's, at 16 + BOARD_UART_IRQ.
 */
#include "board.h"
#include "board_config.h"

#include <stdint.h>

#if !defined(BOARD_UART_IRQ) || !defined(BOARD_IRQ_COUNT)
#error "board_config.h must define BOARD_UART_IRQ and BOARD_IRQ_COUNT"
#endif
_Static_assert(BOARD_UART_IRQ >= 0 && BOARD_UART_IRQ < BOARD_IRQ_COUNT,
               "BOARD_UART_IRQ must be one of the BOARD_IRQ_COUNT interrupts");
_Static_assert(BOARD_IRQ_COUNT <= 496, "a Cortex-M has at most 496 interrupts");

extern uint32_t _data_start, _data_end, _data_load, _bss_start, _bss_end;
extern uint32_t _stack_top;

int main(void);
void Reset_Handler(void);

/* Faults and interrupts nobody asked for stop here, where a debugger
 * finds them. */
void Default_Handler(void)
{
    for (;;)
        ;
}

#define WEAK_DEFAULT __attribute__((weak, alias("Default_Handler")))
void NMI_Handler(void) WEAK_DEFAULT;
void HardFault_Handler(void) WEAK_DEFAULT;
void MemManage_Handler(void) WEAK_DEFAULT;
void BusFault_Handler(void) WEAK_DEFAULT;
void UsageFault_Handler(void) WEAK_DEFAULT;
void SVC_Handler(void) WEAK_DEFAULT;
void DebugMon_Handler(void) WEAK_DEFAULT;
void PendSV_Handler(void) WEAK_DEFAULT;
void SysTick_Handler(void) WEAK_DEFAULT;

typedef void (*vector)(void);

/* The device's slots are all filled with Default_Handler first and the
 * UART's is set after: GCC takes the last initialiser of an element, which
 * is what lets the UART's slot be any of them, the first included. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverride-init"
__attribute__((section(".vectors"),
               used)) static const vector vectors[16 + BOARD_IRQ_COUNT] = {
    [0] = (vector)&_stack_top,
    [1] = Reset_Handler,
    [2] = NMI_Handler,
    [3] = HardFault_Handler,
    [4] = MemManage_Handler,
    [5] = BusFault_Handler,
    [6] = UsageFault_Handler,
    [11] = SVC_Handler,
    [12] = DebugMon_Handler,
    [14] = PendSV_Handler,
    [15] = SysTick_Handler,
    [16 ... 16 + BOARD_IRQ_COUNT - 1] = Default_Handler,
    [16 + BOARD_UART_IRQ] = board_uart_irq_handler,
};
#pragma GCC diagnostic pop

void Reset_Handler(void)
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
