#include "PanServo.h"

#include <avr/io.h>

namespace
{

/* Prescaler 8: the timer counts in steps of 8 / F_CPU (0.5 us at 16 MHz),
 * and a 20 ms period fits its 16 bits. */
const unsigned long kPrescaler = 8;
const unsigned long kPeriodUs = 20000; /* 50 Hz */

uint16_t ticks(unsigned long us)
{
    return uint16_t(us * (F_CPU / 1000000UL) / kPrescaler);
}

/* Fast PWM with ICR1 as TOP (mode 14): the output goes high at the start
 * of each period and low when the count reaches OCR1x. Both channels share
 * the period, so a second servo leaves it as it is. */
void start_timer1()
{
    if (ICR1 == ticks(kPeriodUs) - 1 && (TCCR1B & _BV(WGM13)))
        return;
    TCCR1B = 0;
    TCCR1A = _BV(WGM11);
    ICR1 = ticks(kPeriodUs) - 1;
    TCNT1 = 0;
    TCCR1B = _BV(WGM13) | _BV(WGM12) | _BV(CS11);
}

} // namespace

bool PanServo::attach(uint8_t pin)
{
    uint8_t output_mode;
    if (pin == 9) {
        compare_ = &OCR1A;
        output_mode = _BV(COM1A1);
    } else if (pin == 10) {
        compare_ = &OCR1B;
        output_mode = _BV(COM1B1);
    } else {
        return false;
    }
    writeMicroseconds((kMinPulseUs + kMaxPulseUs) / 2);
    start_timer1();
    pinMode(pin, OUTPUT);
    TCCR1A |= output_mode;
    return true;
}

void PanServo::writeMicroseconds(unsigned int us)
{
    if (compare_ == nullptr)
        return;
    pulse_us_ = constrain(us, kMinPulseUs, kMaxPulseUs);
    /* A 16-bit register written with interrupts off, as the data sheet
     * asks, since the serial interrupt could come between its two bytes. */
    const uint8_t sreg = SREG;
    cli();
    *compare_ = ticks(pulse_us_);
    SREG = sreg;
}

void PanServo::writeAngle(float degrees)
{
    /* NaN has no place on the scale, and converting it to an integer is
     * undefined: the servo stays where it is. */
    if (isnan(degrees))
        return;
    const float centre = (kMinPulseUs + kMaxPulseUs) / 2.0f;
    const float us_per_degree = (kMaxPulseUs - kMinPulseUs) / 180.0f;
    degrees = constrain(degrees, -90.0f, 90.0f);
    writeMicroseconds((unsigned int)(centre + degrees * us_per_degree + 0.5f));
}
