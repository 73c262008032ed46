// ServoProbe: a user's sketch, built from outside the source tree by the
// tests, with a servo on pin 10 (OC1B). Each target frame sets the servo:
// x2 > 0 is a pulse width in microseconds, anything else makes x1 an angle
// in degrees. The reply is the pulse width now set, and 1 when ARDUINO
// says 1.6.5 or later in the IDE's form (MAJOR * 10000 + MINOR * 100 +
// PATCH, as libraries test it), else 0.
#include <HuespotPeer.h>
#include <PanServo.h>

const uint8_t SERVO_PIN = 10;
const unsigned long BAUD = 115200;

HuespotPeer peer;
PanServo servo;

void setup()
{
    Serial.begin(BAUD);
    peer.begin(Serial);
    servo.attach(SERVO_PIN);
}

void loop()
{
    if (!peer.available())
        return;
    if (peer.x2() > 0 && peer.x2() < 65536)
        servo.writeMicroseconds((unsigned int)peer.x2());
    else
        servo.writeAngle(peer.x1());
    peer.send(servo.readMicroseconds(), ARDUINO >= 10605 ? 1 : 0);
}
