/*
 * libFuzzer target for the streaming target-frame decoder.
 *
 * Input: byte 0 seeds the sizes of the pieces (0 to 32 bytes) in which the
 * rest is fed. The decoder is held against a plain sliding window that
 * keeps the last 12 bytes, takes them when they are a frame and otherwise
 * drops the oldest: both must find the same frames at the same bytes, and
 * the decoder must account for every byte and hold only a possible start.
 */
#include "target_codec.h"

#include <stdlib.h>
#include <string.h>

#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond))                                                           \
            abort();                                                           \
    } while (0)

#define MAX_PIECE 32
#define MAX_FRAMES_PER_PIECE (MAX_PIECE / TC_FRAME_SIZE + 1)

struct window {
    uint8_t buf[TC_FRAME_SIZE];
    size_t fill;
    size_t frames;
    size_t dropped;
};

static int is_frame(const uint8_t *b)
{
    return b[0] == TC_START && b[1] == TC_START && b[10] == TC_END &&
           b[11] == TC_END;
}

/* Returns 1 with the frame in out when byte completed one. */
static int window_push(struct window *w, uint8_t byte, uint8_t *out)
{
    w->buf[w->fill++] = byte;
    if (w->fill < TC_FRAME_SIZE)
        return 0;
    if (is_frame(w->buf)) {
        memcpy(out, w->buf, TC_FRAME_SIZE);
        w->fill = 0;
        w->frames++;
        return 1;
    }
    memmove(w->buf, w->buf + 1, TC_FRAME_SIZE - 1);
    w->fill--;
    w->dropped++;
    return 0;
}

struct piece_frames {
    uint8_t bytes[MAX_FRAMES_PER_PIECE][TC_FRAME_SIZE];
    size_t n;
};

static void collect(const tc_target *t, void *ctx)
{
    struct piece_frames *pf = ctx;
    CHECK(pf->n < MAX_FRAMES_PER_PIECE);
    tc_encode_target(pf->bytes[pf->n++], t->x1, t->x2);
}

/* What the decoder holds is the newest part of the window and can still
 * start a frame. */
static void check_held(const tc_decoder *d, const struct window *w)
{
    CHECK(d->fill < TC_FRAME_SIZE && d->fill <= w->fill);
    CHECK(memcmp(d->buf, w->buf + (w->fill - d->fill), d->fill) == 0);
    CHECK(d->fill < 1 || d->buf[0] == TC_START);
    CHECK(d->fill < 2 || d->buf[1] == TC_START);
    CHECK(d->fill < 11 || d->buf[10] == TC_END);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t rng = 0x9E3779B9u ^ data[0];
    const uint8_t *stream = data + 1;
    const size_t len = size - 1;

    tc_decoder fed, pushed;
    tc_decoder_init(&fed);
    tc_decoder_init(&pushed);
    struct window w = {{0}, 0, 0, 0};

    for (size_t at = 0; at < len;) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        size_t n = rng % (MAX_PIECE + 1);
        if (n > len - at)
            n = len - at;

        struct piece_frames got = {.n = 0};
        size_t reported = tc_decoder_feed(&fed, stream + at, n, collect, &got);
        CHECK(reported == got.n);

        size_t expected = 0;
        for (size_t i = 0; i < n; i++) {
            uint8_t frame[TC_FRAME_SIZE];
            tc_target t;
            int ended = window_push(&w, stream[at + i], frame);
            CHECK(tc_decoder_push(&pushed, stream[at + i], &t) == ended);
            if (!ended)
                continue;
            CHECK(memcmp(pushed.buf, frame, TC_FRAME_SIZE) == 0);
            CHECK(expected < got.n);
            CHECK(memcmp(got.bytes[expected], frame, TC_FRAME_SIZE) == 0);
            expected++;
        }
        CHECK(expected == got.n);
        at += n;

        CHECK(fed.frames == w.frames && pushed.frames == w.frames);
        CHECK(fed.discarded == pushed.discarded && fed.fill == pushed.fill);
        CHECK(fed.discarded + fed.fill == w.dropped + w.fill);
        CHECK(TC_FRAME_SIZE * fed.frames + fed.discarded + fed.fill == at);
        check_held(&fed, &w);
    }
    CHECK(fed.frames <= len / TC_FRAME_SIZE);
    return 0;
}
