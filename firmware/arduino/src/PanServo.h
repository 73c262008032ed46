/*
 * PanServo - the pulse of a hobby servo, 50 Hz with 1-2 ms pulses, from
 * Timer1 of an ATmega328P (Uno, Nano): the pulse is made by the timer's
 * hardware, so it does not jitter with the serial line's interrupts.
 * Timer1 drives pin 9 (OC1A) and pin 10 (OC1B), so only those two pins
 * work; analogWrite() on them is lost while a servo is attached.
 *
 *   PanServo servo;
 *   servo.attach(9);
 *   servo.writeAngle(-30.0);     -90..90 degrees, 0 at the centre (1.5 ms)
 */
#ifndef PAN_SERVO_H
#define PAN_SERVO_H

#include <Arduino.h>

class PanServo
{
  public:
    static const unsigned int kMinPulseUs = 1000; /* at -90 degrees */
    static const unsigned int kMaxPulseUs = 2000; /* at +90 degrees */

    /* Starts the 50 Hz pulse on pin (9 or 10) at the centre, 1.5 ms.
     * Returns false, and does nothing, for any other pin. */
    bool attach(uint8_t pin);

    /* Pulse width in microseconds; a width outside kMinPulseUs..kMaxPulseUs
     * is clamped to the nearer end. Does nothing before attach. */
    void writeMicroseconds(unsigned int us);

    /* Angle in degrees, -90..90 mapped linearly onto the pulse range;
     * angles beyond, infinities included, are clamped to the ends. NaN
     * leaves the pulse as it was. */
    void writeAngle(float degrees);

    /* The pulse width now set, in microseconds; 0 before attach. */
    unsigned int readMicroseconds() const { return pulse_us_; }

  private:
    volatile uint16_t *compare_ = nullptr; /* OCR1A or OCR1B */
    unsigned int pulse_us_ = 0;
};

#endif /* PAN_SERVO_H */
