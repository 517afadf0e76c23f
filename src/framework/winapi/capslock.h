// The caps-lock state, read from the keyboard LEDs the kernel exposes: Qt has no query for it.
#pragma once

#include <QString>

namespace qm {

// Whether caps lock is toggled on; false where no keyboard LED can be read.
bool IsCapsLockOn();
// Whether any "*::capslock" LED in the given LED class folder (normally /sys/class/leds) is lit.
bool CapsLockLedOn(const QString& ledsFolder);

} // namespace qm
