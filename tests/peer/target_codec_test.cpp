/*
 * Checks the wire codec at two levels: fixed-size messages encoded and decoded in one call, and a
 * byte stream from which the incremental decoder picks out frames. Expected bytes are written out
 * by hand or built with shifts, so an encoder and decoder that were wrong in the same way would
 * still be caught. Floats are mostly compared by bit pattern, because a NaN never equals itself
 * and 0.0 equals -0.0. The stream tests share a fixture whose decoder, collected targets and byte
 * count describe one run and must be reset together.
 */
#include "float_bits.h"
#include "target_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using test_support::bits_of;
using test_support::float_of_bits;

using Bytes = std::vector<uint8_t>;

// Shifts make the result independent of the host's byte order: 0x3F800000 gives 00 00 80 3F.
Bytes le_bytes(uint32_t u)
{
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

Bytes target_frame(float x1, float x2)
{
    Bytes b(TC_FRAME_SIZE);
    tc_encode_target(b.data(), x1, x2);
    return b;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* Payloads made of marker bytes: little-endian 21 2A 21 2A and 2A 2A 21 21. */
const float kMarkersA = float_of_bits(0x2A212A21);
const float kMarkersB = float_of_bits(0x21212A2A);

TEST(TargetCodec, EncodesLittleEndianFloatsBetweenMarkers)
{
    EXPECT_EQ(target_frame(1.0f, -2.0f),
              (Bytes{0x2A, 0x2A, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                     0x21, 0x21}));
    EXPECT_EQ(target_frame(kMarkersA, kMarkersB),
              (Bytes{0x2A, 0x2A, 0x21, 0x2A, 0x21, 0x2A, 0x2A, 0x2A, 0x21, 0x21,
                     0x21, 0x21}));

    Bytes reply(TC_REPLY_SIZE);
    tc_encode_reply(reply.data(), 1.0f, 0.5f);
    EXPECT_EQ(reply, (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F}));
}

/* Every bit pattern survives both messages unchanged: signed zero, infinity,
 * a NaN with a payload, a subnormal, marker bytes. */
TEST(TargetCodec, MessagesCarryFloatBitsExactly)
{
    const uint32_t patterns[] = {0x00000000, 0x80000000, 0x3F800000,
                                 0x7F800000, 0x7FC00001, 0x00000001,
                                 0x2A212A21, 0xDEADBEEF};
    for (uint32_t p : patterns) {
        SCOPED_TRACE(::testing::Message() << std::hex << p);
        // The second value is the complement of the first, so the two differ in every bit and
        // swapped fields cannot pass.
        const float v = float_of_bits(p), w = float_of_bits(~p);

        Bytes four(4);
        tc_put_f32le(four.data(), v);
        EXPECT_EQ(four, le_bytes(p));
        EXPECT_EQ(bits_of(tc_get_f32le(le_bytes(p).data())), p);

        Bytes reply(TC_REPLY_SIZE);
        tc_encode_reply(reply.data(), v, w);
        EXPECT_EQ(reply, le_bytes(p) + le_bytes(~p));
        float value1 = 0, value2 = 0;
        tc_decode_reply(reply.data(), &value1, &value2);
        EXPECT_EQ(bits_of(value1), p);
        EXPECT_EQ(bits_of(value2), ~p);

        tc_target t{};
        // The temporary frame lives until the end of this full expression, so its data pointer is
        // valid during the call but must not be kept.
        ASSERT_EQ(tc_decode_target(target_frame(v, w).data(), &t), 1);
        EXPECT_EQ(bits_of(t.x1), p);
        EXPECT_EQ(bits_of(t.x2), ~p);
    }
}

TEST(TargetCodec, DecodeTargetChecksOnlyTheFourMarkerBytes)
{
    const Bytes good = target_frame(kMarkersA, kMarkersB);
    for (size_t i = 0; i < good.size(); i++) {
        SCOPED_TRACE(i);
        Bytes bad = good;
        // Flipping the lowest bit turns 2A into 2B and 21 into 20, so a touched marker is never
        // valid, while a touched payload byte is just another float.
        bad[i] ^= 0x01;
        const bool marker = i < 2 || i >= 10;
        // Preset values show that a rejected frame leaves the caller's target unwritten.
        tc_target t{7.0f, 8.0f};
        EXPECT_EQ(tc_decode_target(bad.data(), &t), marker ? 0 : 1);
        if (marker) {
            EXPECT_EQ(t.x1, 7.0f);
            EXPECT_EQ(t.x2, 8.0f);
        }
    }
}

// The fixture passes itself as the callback's context, so the static collect can append each
// decoded target to got. Only feed adds to fed; a test that pushes bytes directly cannot use the
// accounting check.
class TargetDecoder : public ::testing::Test
{
  protected:
    void SetUp() override { tc_decoder_init(&d); }

    static void collect(const tc_target *t, void *ctx)
    {
        static_cast<TargetDecoder *>(ctx)->got.push_back(*t);
    }

    size_t feed(const uint8_t *bytes, size_t n)
    {
        fed += n;
        return tc_decoder_feed(&d, bytes, n, collect, this);
    }

    /* Every byte fed is in a frame, in the discarded count or still held. */
    void expect_every_byte_accounted()
    {
        EXPECT_EQ(TC_FRAME_SIZE * d.frames + d.discarded + d.fill, fed);
    }

    void expect_payload(size_t i, float x1, float x2)
    {
        ASSERT_LT(i, got.size());
        EXPECT_EQ(bits_of(got[i].x1), bits_of(x1));
        EXPECT_EQ(bits_of(got[i].x2), bits_of(x2));
    }

    tc_decoder d;
    std::vector<tc_target> got;
    size_t fed = 0;
};

/* Two frames back to back, cut into three pieces at every pair of points
 * (empty pieces included), decode the same whatever the cut. */
TEST_F(TargetDecoder, FramesCutAnywhereDecodeTheSame)
{
    // The stream is 24 bytes, so i <= j gives 25 * 26 / 2 = 325 pairs of cuts, including cuts
    // inside markers and between the frames.
    const Bytes stream =
        target_frame(kMarkersA, kMarkersB) + target_frame(83.512f, 41.0f);
    for (size_t i = 0; i <= stream.size(); i++) {
        for (size_t j = i; j <= stream.size(); j++) {
            SCOPED_TRACE(::testing::Message() << "cuts " << i << ", " << j);
            tc_decoder_init(&d);
            got.clear();
            fed = 0;
            size_t frames = feed(stream.data(), i);
            frames += feed(stream.data() + i, j - i);
            frames += feed(stream.data() + j, stream.size() - j);
            EXPECT_EQ(frames, 2u);
            ASSERT_EQ(got.size(), 2u);
            expect_payload(0, kMarkersA, kMarkersB);
            expect_payload(1, 83.512f, 41.0f);
            EXPECT_EQ(d.frames, 2u);
            EXPECT_EQ(d.discarded, 0u);
            EXPECT_EQ(d.fill, 0u);
        }
    }
}

struct BrokenInput {
    const char *what;
    Bytes bytes;
};

Bytes without(Bytes b, size_t i)
{
    b.erase(b.begin() + long(i));
    return b;
}

Bytes with_byte(Bytes b, size_t i, uint8_t v)
{
    b[i] = v;
    return b;
}

/* Each broken input, before a good frame whose payload holds marker bytes,
 * is discarded byte for byte and the good frame is still found, also when
 * the broken input comes again after it. Bytes are pushed one at a time, so
 * the frame must complete exactly at its last byte. */
TEST_F(TargetDecoder, FindsTheNextFrameAfterBrokenInput)
{
    const Bytes plain = target_frame(10.0f, 20.0f);
    const Bytes markers = target_frame(kMarkersB, kMarkersB);
    // The noise is chosen to mislead the search for a start. After the single 2A, the first 2A 2A
    // pair lies one byte early; that candidate has 42 21 where 21 21 belongs, so just one byte may
    // be dropped. The truncated marker frame also offers a false start at its offset 6, which
    // reaches into the good frame and ends in 21 00.
    const BrokenInput cases[] = {
        {"text", {'n', 'o', 'i', 's', 'e', '!', '*'}},
        {"lone markers", {0x21, 0x21, 0x2A, 0x21, 0x2A}},
        {"one start byte", {0x2A}},
        {"truncated frame", Bytes(plain.begin(), plain.begin() + 7)},
        {"truncated frame with markers in its payload",
         Bytes(markers.begin(), markers.end() - 1)},
        {"lost start byte", without(plain, 0)},
        {"lost payload byte", without(plain, 5)},
        {"lost end byte", without(plain, 11)},
        {"wrong end marker", with_byte(plain, 11, 0x20)},
        {"wrong start marker", with_byte(plain, 0, '+')},
    };
    const float x1 = kMarkersB, x2 = 120.25f;
    const Bytes good = target_frame(x1, x2);
    for (const BrokenInput &c : cases) {
        SCOPED_TRACE(c.what);
        tc_decoder_init(&d);
        const Bytes stream = c.bytes + good + c.bytes + good;
        for (size_t i = 0; i < stream.size(); i++) {
            tc_target t{};
            // With one broken byte the stream is 26 bytes long and frames must complete at indices
            // 12 and 25, and nowhere else.
            const bool frame_end =
                i + 1 == c.bytes.size() + good.size() || i + 1 == stream.size();
            ASSERT_EQ(tc_decoder_push(&d, stream[i], &t), frame_end ? 1 : 0)
                << "byte " << i;
            if (frame_end) {
                // The decoder's buffer must still hold the whole frame right after the push that
                // completes it.
                EXPECT_EQ(Bytes(d.buf, d.buf + TC_FRAME_SIZE), good);
                EXPECT_EQ(bits_of(t.x1), bits_of(x1));
                EXPECT_EQ(bits_of(t.x2), bits_of(x2));
            }
        }
        EXPECT_EQ(d.frames, 2u);
        EXPECT_EQ(d.discarded, 2 * c.bytes.size());
        EXPECT_EQ(d.fill, 0u);
    }
}

/* A frame that is cut short stays held, not discarded, until bytes that
 * cannot continue it arrive. */
TEST_F(TargetDecoder, HoldsAFrameStartUntilItCannotBeOne)
{
    const Bytes frame = target_frame(kMarkersA, 5.0f);
    // Ten bytes are the start markers and the full payload, lacking only the end markers.
    feed(frame.data(), 10);
    EXPECT_EQ(d.fill, 10u);
    EXPECT_EQ(d.discarded, 0u);
    expect_every_byte_accounted();

    // The 21 still fits as the first end marker; the 00 after it rules the frame out. The
    // payload's 2A bytes each stand alone, so all 12 bytes go.
    const Bytes tail = {0x21, 0x00};
    feed(tail.data(), tail.size());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(d.discarded, 12u) << "no 2A 2A is left to start a frame";
    expect_every_byte_accounted();

    // The same decoder carries on without a reset: 24 bytes fed are then 12 in a frame plus 12
    // discarded.
    feed(frame.data(), frame.size());
    ASSERT_EQ(got.size(), 1u);
    expect_payload(0, kMarkersA, 5.0f);
    expect_every_byte_accounted();
}

} // namespace
