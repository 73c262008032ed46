/*
 * Feeds stream bytes to the frame decoder and writes encoded replies back.
 */
#include "HuespotPeer.h"

void HuespotPeer::begin(Stream &line)
{
    line_ = &line;
    tc_decoder_init(&decoder_);
}

bool HuespotPeer::available()
{
    if (line_ == nullptr)
        return false;
    while (line_->available() > 0) {
        const int next = line_->read();
        if (next < 0)
            break;
        // Stops right behind a frame, leaving later bytes in the stream, so the sketch can read
        // target_ before another frame replaces it.
        if (tc_decoder_push(&decoder_, uint8_t(next), &target_))
            return true;
    }
    return false;
}

void HuespotPeer::send(float value1, float value2)
{
    if (line_ == nullptr)
        return;
    uint8_t record[TC_REPLY_SIZE];
    tc_encode_reply(record, value1, value2);
    line_->write(record, sizeof record);
}
