/*
 * The codec used from C, the way a peer's firmware uses it: bytes arrive in
 * the pieces the tracker writes them in (1, 1, 8, 1, 1), each decoded frame
 * is answered with a reply record from the callback, and the tracker side
 * decodes the replies. Exits 0 when every check holds.
 */
#include "target_codec.h"

#include <stdio.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,   \
                    #cond);                                                    \
            failures++;                                                        \
        }                                                                      \
    } while (0)

enum { FRAMES = 3 };

struct firmware {
    uint8_t out[FRAMES * TC_REPLY_SIZE];
    size_t out_len;
};

/* The peer's answer: the two positions swapped and halved. */
static void answer(const tc_target *t, void *ctx)
{
    struct firmware *fw = ctx;
    if (fw->out_len + TC_REPLY_SIZE > sizeof fw->out)
        return;
    tc_encode_reply(fw->out + fw->out_len, t->x2 / 2, t->x1 / 2);
    fw->out_len += TC_REPLY_SIZE;
}

int main(void)
{
    static const size_t pieces[] = {1, 1, 8, 1, 1};
    const float xs[FRAMES][2] = {{2.0f, 4.0f}, {83.5f, -1.0f}, {0.0f, 160.0f}};
    struct firmware fw = {{0}, 0};
    tc_decoder d;
    tc_decoder_init(&d);

    for (int f = 0; f < FRAMES; f++) {
        uint8_t frame[TC_FRAME_SIZE];
        tc_encode_target(frame, xs[f][0], xs[f][1]);
        size_t at = 0, frames = 0;
        for (size_t p = 0; p < sizeof pieces / sizeof pieces[0]; p++) {
            frames += tc_decoder_feed(&d, frame + at, pieces[p], answer, &fw);
            at += pieces[p];
        }
        CHECK(at == TC_FRAME_SIZE);
        CHECK(frames == 1);
    }
    CHECK(d.frames == FRAMES);
    CHECK(d.discarded == 0);
    CHECK(fw.out_len == sizeof fw.out);

    /* value1 of the first reply is 4.0f / 2 = 2.0f: 00 00 00 40. */
    static const uint8_t first_value1[4] = {0x00, 0x00, 0x00, 0x40};
    CHECK(memcmp(fw.out, first_value1, sizeof first_value1) == 0);
    for (int f = 0; f < FRAMES; f++) {
        float value1, value2;
        tc_decode_reply(fw.out + f * TC_REPLY_SIZE, &value1, &value2);
        CHECK(value1 == xs[f][1] / 2);
        CHECK(value2 == xs[f][0] / 2);
    }
    return failures ? 1 : 0;
}
