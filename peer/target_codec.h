/*
 * target_codec - the two messages of the target link, for either end.
 *
 * Target frame, tracker to peer, 12 bytes:
 *   2A 2A | x1: float32 LE | x2: float32 LE | 21 21
 * with no length, no checksum and no escaping, so payload bytes may be 2A
 * or 21 themselves. Reply record, peer to tracker, 8 bytes:
 *   value1: float32 LE | value2: float32 LE
 * with no framing at all.
 *
 * Written for a microcontroller as much as for Linux: no heap, no stdio,
 * fixed-size state, and floats moved byte by byte as little-endian whatever
 * the host's byte order.
 *
 *   tc_put_f32le / tc_get_f32le  one float to / from 4 little-endian bytes
 *   tc_encode_target             two floats to a 12-byte target frame
 *   tc_decode_target             a 12-byte target frame to two floats
 *   tc_encode_reply              two floats to an 8-byte reply record
 *   tc_decode_reply              an 8-byte reply record to two floats
 *   tc_decoder_init              empty a streaming decoder, zero its counts
 *   tc_decoder_push              feed one byte, learn whether a frame ended
 *   tc_decoder_feed              feed a buffer, get a callback per frame
 *
 * The streaming decoder holds the last bytes it could not yet decide on, at
 * most one frame's worth. A frame is taken only when its first two bytes are
 * 2A and its last two are 21; any other byte at the head of the window is
 * discarded and the window slides on by one byte, so that after garbage, a
 * lost byte or a truncated frame the next whole frame is still found, even
 * when it started inside the bytes of the broken one. Every byte fed ends up
 * in exactly one of: a decoded frame, the discarded count, the window:
 *   12 * frames + discarded + fill == bytes fed   (until the counts wrap).
 */
#ifndef TARGET_CODEC_H
#define TARGET_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TC_FRAME_SIZE 12 /* bytes of a target frame */
#define TC_REPLY_SIZE 8  /* bytes of a reply record */
#define TC_START 0x2A    /* '*', bytes 0 and 1 of a target frame */
#define TC_END 0x21      /* '!', bytes 10 and 11 of a target frame */

/* The payload of a target frame: x of the largest blob and x of the blob
 * that was the largest before it, in frame pixels. */
typedef struct tc_target {
    float x1;
    float x2;
} tc_target;

/* Streaming decoder state. Read the fields freely; change them only
 * through the functions below. */
typedef struct tc_decoder {
    uint8_t buf[TC_FRAME_SIZE]; /* the window; after tc_decoder_push returned
                                   1 it holds the frame just decoded */
    uint8_t fill;               /* bytes of buf still undecided, 0..11 */
    uint32_t frames;            /* frames decoded since init */
    uint32_t discarded;         /* bytes thrown away since init */
} tc_decoder;

/* Called by tc_decoder_feed for each frame decoded, with its payload and
 * the ctx given to tc_decoder_feed. */
typedef void (*tc_target_fn)(const tc_target *target, void *ctx);

/* Writes v as 4 little-endian bytes at out. Cannot fail. */
void tc_put_f32le(uint8_t *out, float v);

/* Returns the float whose little-endian encoding is in[0..3]. Cannot fail. */
float tc_get_f32le(const uint8_t *in);

/* Writes the 12-byte target frame for x1, x2 at out. Cannot fail. */
void tc_encode_target(uint8_t *out, float x1, float x2);

/* Returns 1 and fills *target when in[0..11] is a target frame (markers in
 * place), 0 with *target untouched when a marker byte is wrong. */
int tc_decode_target(const uint8_t *in, tc_target *target);

/* Writes the 8-byte reply record for value1, value2 at out. Cannot fail. */
void tc_encode_reply(uint8_t *out, float value1, float value2);

/* Sets *value1, *value2 from the 8-byte reply record in[0..7]. Cannot fail:
 * every 8 bytes are a record. */
void tc_decode_reply(const uint8_t *in, float *value1, float *value2);

/* Empties the window and zeroes the counts. Cannot fail. */
void tc_decoder_init(tc_decoder *d);

/* Feeds one byte. Returns 1 when it completed a frame (payload in *target
 * if target is not NULL, the 12 bytes in d->buf), else 0. Cannot fail:
 * bytes that cannot belong to a frame are counted in d->discarded. */
int tc_decoder_push(tc_decoder *d, uint8_t byte, tc_target *target);

/* Feeds bytes[0..n), calling on_frame (if not NULL) for every frame
 * completed, in order. Returns the number of frames completed. Cannot
 * fail; n may be 0 and the bytes may end anywhere inside a frame. */
size_t tc_decoder_feed(tc_decoder *d, const uint8_t *bytes, size_t n,
                       tc_target_fn on_frame, void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* TARGET_CODEC_H */
