/*
 * Writes the seed inputs of fuzz_decoder into the folder given: each is a
 * piece-size byte followed by a stream of frames and broken frames.
 */
#include "target_codec.h"

#include <stdio.h>
#include <string.h>

struct stream {
    uint8_t bytes[128];
    size_t len;
};

/* The caller keeps the total within the array; the longest seed, the third, takes 1 + 11 + 12 + 7
   + 12 = 43 bytes. */
static void add(struct stream *s, const uint8_t *b, size_t n)
{
    memcpy(s->bytes + s->len, b, n);
    s->len += n;
}

/* A keep below TC_FRAME_SIZE cuts the frame short; it must not exceed that size. */
static void add_frame(struct stream *s, float x1, float x2, size_t keep)
{
    uint8_t frame[TC_FRAME_SIZE];
    tc_encode_target(frame, x1, x2);
    add(s, frame, keep);
}

static int write_seed(const char *dir, int i, const struct stream *s)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/seed%d", dir, i);
    FILE *f = fopen(path, "wb");
    /* The result of fclose counts too, since buffered bytes may fail to be written only then. */
    if (!f || fwrite(s->bytes, 1, s->len, f) != s->len || fclose(f) != 0) {
        perror(path);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: fuzz_seeds DIR\n", stderr);
        return 2;
    }
    /* Floats built from '*' and '!' bytes, so that payloads hold bytes that look like frame
       markers. */
    static const uint8_t bytes_a[4] = {0x2A, 0x2A, 0x21, 0x21};
    static const uint8_t bytes_b[4] = {0x21, 0x2A, 0x21, 0x2A};
    const float markers_a = tc_get_f32le(bytes_a);
    const float markers_b = tc_get_f32le(bytes_b);
    const uint8_t noise[] = {'*', 'x', '!', '!', '*', 0x21};
    struct stream s[3];
    memset(s, 0, sizeof s);

    s[0].bytes[s[0].len++] = 0x00;
    add_frame(&s[0], markers_a, markers_b, TC_FRAME_SIZE);
    add_frame(&s[0], 83.5f, 41.0f, TC_FRAME_SIZE);

    s[1].bytes[s[1].len++] = 0x05;
    add(&s[1], noise, sizeof noise);
    add_frame(&s[1], markers_b, 120.25f, TC_FRAME_SIZE);

    s[2].bytes[s[2].len++] = 0x11;
    /* With its last byte gone, the next frame's first start byte falls where the second end byte
       is due, so the decoder must resynchronise. */
    add_frame(&s[2], markers_a, markers_a, 11);
    add_frame(&s[2], 1.0f, 2.0f, TC_FRAME_SIZE);
    add_frame(&s[2], 3.0f, markers_b, 7);
    add_frame(&s[2], 4.0f, 5.0f, TC_FRAME_SIZE);

    int failed = 0;
    for (int i = 0; i < 3; i++)
        failed |= write_seed(argv[1], i, &s[i]);
    return failed;
}
