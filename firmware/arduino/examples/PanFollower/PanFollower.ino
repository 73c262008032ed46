// PanFollower: turns a hobby servo towards the largest blob the tracker
// sees, and answers every target frame with the blob's offset from the
// frame centre and the pan angle, which the tracker prints as
// "value1 = <offset> value2 = <angle>".
//
// Wiring: the servo's signal to SERVO_PIN, its supply to 5 V (or a separate
// supply for a large servo) and GND; the board's UART to RX/TX (pins 0, 1).
#include <HuespotPeer.h>
#include <PanServo.h>

const uint8_t SERVO_PIN = 9;       // 9 or 10 on an Uno or Nano (Timer1)
const unsigned long BAUD = 115200; // the tracker's line speed
const float FRAME_WIDTH = 160;     // pixels across the tracker's frame
const float PAN_GAIN = 0.05;       // degrees turned per pixel off centre
const float PAN_LIMIT = 90;        // degrees either side of the centre

HuespotPeer peer;
PanServo servo;
float pan = 0; // degrees, 0 straight ahead

void setup()
{
    Serial.begin(BAUD);
    peer.begin(Serial);
    servo.attach(SERVO_PIN);
    servo.writeAngle(pan);
}

void loop()
{
    if (!peer.available())
        return;
    float offset = peer.x1() - FRAME_WIDTH / 2;
    if (isfinite(offset)) {
        pan = constrain(pan + PAN_GAIN * offset, -PAN_LIMIT, PAN_LIMIT);
        servo.writeAngle(pan);
    }
    peer.send(offset, pan);
}
