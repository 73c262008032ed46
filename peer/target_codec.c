#include "target_codec.h"

#include <string.h>

/* The byte order is built by hand, so only the float format is assumed. */
_Static_assert(sizeof(float) == sizeof(uint32_t), "float must be 32 bits");

void tc_put_f32le(uint8_t *out, float v)
{
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    out[0] = (uint8_t)u;
    out[1] = (uint8_t)(u >> 8);
    out[2] = (uint8_t)(u >> 16);
    out[3] = (uint8_t)(u >> 24);
}

float tc_get_f32le(const uint8_t *in)
{
    uint32_t u = (uint32_t)in[0] | (uint32_t)in[1] << 8 |
                 (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
    float v;
    memcpy(&v, &u, sizeof v);
    return v;
}

void tc_encode_target(uint8_t *out, float x1, float x2)
{
    out[0] = TC_START;
    out[1] = TC_START;
    tc_put_f32le(out + 2, x1);
    tc_put_f32le(out + 6, x2);
    out[10] = TC_END;
    out[11] = TC_END;
}

int tc_decode_target(const uint8_t *in, tc_target *target)
{
    if (in[0] != TC_START || in[1] != TC_START || in[10] != TC_END ||
        in[11] != TC_END)
        return 0;
    target->x1 = tc_get_f32le(in + 2);
    target->x2 = tc_get_f32le(in + 6);
    return 1;
}

void tc_encode_reply(uint8_t *out, float value1, float value2)
{
    tc_put_f32le(out, value1);
    tc_put_f32le(out + 4, value2);
}

void tc_decode_reply(const uint8_t *in, float *value1, float *value2)
{
    *value1 = tc_get_f32le(in);
    *value2 = tc_get_f32le(in + 4);
}

void tc_decoder_init(tc_decoder *d) { memset(d, 0, sizeof *d); }

/* Whether the window can still grow into a frame: every marker position it
 * already covers holds its marker. */
static int window_can_be_frame(const tc_decoder *d)
{
    const uint8_t *b = d->buf;
    unsigned n = d->fill;
    return (n < 1 || b[0] == TC_START) && (n < 2 || b[1] == TC_START) &&
           (n < 11 || b[10] == TC_END) && (n < 12 || b[11] == TC_END);
}

int tc_decoder_push(tc_decoder *d, uint8_t byte, tc_target *target)
{
    d->buf[d->fill++] = byte;
    /* A window that cannot become a frame loses its first byte; the rest
     * may still hold the start of one, so it is tested again. A byte is
     * dropped as soon as it is known not to start a frame rather than when
     * the window is full: the frames found are the same, and the window
     * holds only bytes that may still belong to one. */
    while (!window_can_be_frame(d)) {
        d->fill--;
        memmove(d->buf, d->buf + 1, d->fill);
        d->discarded++;
    }
    if (d->fill < TC_FRAME_SIZE)
        return 0;
    tc_target decoded;
    tc_decode_target(d->buf, &decoded);
    if (target)
        *target = decoded;
    d->fill = 0;
    d->frames++;
    return 1;
}

size_t tc_decoder_feed(tc_decoder *d, const uint8_t *bytes, size_t n,
                       tc_target_fn on_frame, void *ctx)
{
    size_t frames = 0;
    for (size_t i = 0; i < n; i++) {
        tc_target target;
        if (!tc_decoder_push(d, bytes[i], &target))
            continue;
        frames++;
        if (on_frame)
            on_frame(&target, ctx);
    }
    return frames;
}
