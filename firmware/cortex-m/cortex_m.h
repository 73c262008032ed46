/*
 * cortex_m - the few core registers and instructions the board files
 * share: the NVIC's enable and pending bits for any interrupt number, and
 * a sleep that cannot miss the byte it waits for.
 */
#ifndef CORTEX_M_H
#define CORTEX_M_H

#include "rx_ring.h"

#include <stdint.h>

#define NVIC_ISER ((volatile uint32_t *)0xE000E100) /* set-enable */
#define NVIC_ISPR ((volatile uint32_t *)0xE000E200) /* set-pending */

static inline void nvic_enable_irq(unsigned irq)
{
    NVIC_ISER[irq / 32] = 1u << (irq % 32);
}

/* Makes the handler of irq run as soon as interrupts allow it. */
static inline void nvic_set_pending_irq(unsigned irq)
{
    NVIC_ISPR[irq / 32] = 1u << (irq % 32);
}

/* Sleeps until an interrupt, at once if rx already holds a byte.
 * Interrupts are masked around the test so that a byte arriving between
 * the test and WFI still wakes it: WFI wakes on a pending interrupt even
 * while PRIMASK is set, and the handler runs once it is cleared. */
static inline void sleep_until_received(const rx_ring *rx)
{
    __asm volatile("cpsid i" ::: "memory");
    if (rx_ring_empty(rx))
        __asm volatile("wfi" ::: "memory");
    __asm volatile("cpsie i" ::: "memory");
}

#endif /* CORTEX_M_H */
