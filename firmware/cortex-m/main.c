/*
 * The peer firmware: decodes the tracker's target frames from the UART and
 * answers each with a reply record, by linkpeer's rule (reply_rule.h) with
 * its defaults:
 *   value1 = x1 - FRAME_WIDTH / 2   (the largest blob's offset from centre)
 *   value2 = pan, where pan += PAN_GAIN * value1, within +-90 degrees,
 *            and stays as it was when value1 is not finite.
 * The replies are bit for bit linkpeer's. Between bytes the core sleeps.
 */
#include "board.h"
#include "reply_rule.h"
#include "target_codec.h"

#define FRAME_WIDTH 160.0 /* pixels: the tracker's 160x120 frames */
#define PAN_GAIN 0.05

static reply_rule rule;

static void answer(const tc_target *target)
{
    float value1, value2;
    reply_rule_answer(&rule, target->x1, &value1, &value2);
    uint8_t record[TC_REPLY_SIZE];
    tc_encode_reply(record, value1, value2);
    board_uart_write(record, sizeof record);
}

int main(void)
{
    static tc_decoder decoder;
    board_init();
    tc_decoder_init(&decoder);
    reply_rule_init(&rule, FRAME_WIDTH, PAN_GAIN);
    for (;;) {
        uint8_t byte;
        tc_target target;
        if (!board_uart_getc(&byte))
            board_wait_for_input();
        else if (tc_decoder_push(&decoder, byte, &target))
            answer(&target);
    }
}
