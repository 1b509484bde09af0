/*
 * A single shared base clock, built on first use, that reads the computer's date.
 */
#include "client/check/Clock.h"

const TClock& SystemClock()
{
    static const TClock clock;
    return clock;
}
