// The line settings of the link as a Win32 DCB, and the check that the driver
// took them.
#pragma once

#include <windows.h>

#include <cstdint>

namespace mivo {

// Sets every DCB field the link depends on: `rate`, 8N1, binary, DTR and RTS
// raised and held, no flow control of any kind (CTS, DSR, XON/XOFF), no byte
// dropped or replaced (null stripping, DSR sensitivity, error replacement),
// errors not aborting reads. The characters (XON, XOFF, EOF, event) and the
// XON/XOFF limits stay as the driver had them: with these settings none of
// them acts.
void ApplyLinkSettings(DCB& dcb, uint32_t rate);

// The name of the first field ApplyLinkSettings sets that `held` (the DCB read
// back from the driver) does not hold as `wanted` does; null when all hold.
const char* LinkSettingNotHeld(const DCB& wanted, const DCB& held);

}  // namespace mivo
