// Echo: answers every target frame with its own two x values, so that the
// tracker prints "value1 = <x1> value2 = <x2>". A first check of the wiring.
#include <HuespotPeer.h>

const unsigned long BAUD = 115200; // the tracker's line speed

HuespotPeer peer;

void setup()
{
    Serial.begin(BAUD);
    peer.begin(Serial);
}

void loop()
{
    if (peer.available())
        peer.send(peer.x1(), peer.x2());
}
