/*
 * The peer firmware: decodes the tracker's target frames from the UART and
 * answers each with a reply record, by the same rule as linkpeer:
 *   value1 = x1 - FRAME_WIDTH / 2   (the largest blob's offset from centre)
 *   value2 = pan, where pan += PAN_GAIN * value1, within +-PAN_LIMIT_DEG,
 *            and stays as it was when value1 is not finite.
 * The arithmetic is done in double as linkpeer does it, so the replies are
 * bit for bit linkpeer's. Between bytes the core sleeps.
 */
#include "board.h"
#include "target_codec.h"

#define FRAME_WIDTH 160.0 /* pixels: the tracker's 160x120 frames */
#define PAN_GAIN 0.05
#define PAN_LIMIT_DEG 90.0

static double pan_deg;

static void answer(const tc_target *target)
{
    float value1 = (float)(target->x1 - FRAME_WIDTH / 2);
    if (__builtin_isfinite(value1)) {
        pan_deg += PAN_GAIN * value1;
        if (pan_deg > PAN_LIMIT_DEG)
            pan_deg = PAN_LIMIT_DEG;
        else if (pan_deg < -PAN_LIMIT_DEG)
            pan_deg = -PAN_LIMIT_DEG;
    }
    uint8_t record[TC_REPLY_SIZE];
    tc_encode_reply(record, value1, (float)pan_deg);
    board_uart_write(record, sizeof record);
}

int main(void)
{
    static tc_decoder decoder;
    board_init();
    tc_decoder_init(&decoder);
    for (;;) {
        uint8_t byte;
        tc_target target;
        if (!board_uart_getc(&byte))
            board_wait_for_input();
        else if (tc_decoder_push(&decoder, byte, &target))
            answer(&target);
    }
}
