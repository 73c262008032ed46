/*
 * rx_ring - a byte queue between one interrupt handler that puts and the
 * main loop that takes. Each index is written by one side only, so no
 * locking is needed; the size is a power of two so the indices may wrap.
 */
#ifndef RX_RING_H
#define RX_RING_H

#include <stdint.h>

#define RX_RING_SIZE 64u

typedef struct rx_ring {
    uint8_t bytes[RX_RING_SIZE];
    volatile uint32_t put;  /* written by the handler */
    volatile uint32_t take; /* written by the main loop */
} rx_ring;

static inline int rx_ring_empty(const rx_ring *r) { return r->put == r->take; }

static inline int rx_ring_full(const rx_ring *r)
{
    return r->put - r->take == RX_RING_SIZE;
}

/* Only when not full. */
static inline void rx_ring_put(rx_ring *r, uint8_t byte)
{
    r->bytes[r->put % RX_RING_SIZE] = byte;
    r->put = r->put + 1;
}

/* Only when not empty. */
static inline uint8_t rx_ring_take(rx_ring *r)
{
    uint8_t byte = r->bytes[r->take % RX_RING_SIZE];
    r->take = r->take + 1;
    return byte;
}

#endif /* RX_RING_H */
