/*
 * HuespotPeer - the peer's end of huespot's target link, for Arduino.
 *
 * The tracker sends a 12-byte target frame for every camera frame with a
 * blob: "**", x of the largest blob, x of the blob that was the largest
 * before it (two little-endian floats, frame pixels from the left), "!!".
 * The peer may answer each with a reply record of two floats.
 *
 *   HuespotPeer peer;
 *   peer.begin(Serial);                     after Serial.begin(115200)
 *   if (peer.available()) {                 a whole frame has arrived
 *       float x = peer.x1();                largest blob
 *       peer.send(value1, value2);          the 8-byte reply
 *   }
 *
 * available() reads what the stream holds without waiting and finds frames
 * however the bytes are split, skipping bytes that cannot belong to one
 * (garbage, a frame cut short), so the next whole frame is always found.
 */
#ifndef HUESPOT_PEER_H
#define HUESPOT_PEER_H

#include <Arduino.h>

#include "target_codec.h"

class HuespotPeer
{
  public:
    /* Reads frames from and writes replies to line (Serial, or any other
     * Stream), which the sketch has set to 115200 baud. */
    void begin(Stream &line);

    /* Takes the bytes waiting on the line, up to the end of the next
     * target frame. Returns true when one has arrived: its values are in
     * x1() and x2() until the next frame. Returns false at once when no
     * whole frame is there yet. */
    bool available();

    /* x of the largest blob in the last frame, in frame pixels. */
    float x1() const { return target_.x1; }
    /* x of the blob that was the largest before it. */
    float x2() const { return target_.x2; }

    /* Sends the reply record value1, value2. */
    void send(float value1, float value2);

    /* Frames received, and bytes skipped, since begin(). */
    unsigned long frames() const { return decoder_.frames; }
    unsigned long skippedBytes() const { return decoder_.discarded; }

  private:
    Stream *line_ = nullptr;
    tc_decoder decoder_{};
    tc_target target_{};
};

#endif /* HUESPOT_PEER_H */
