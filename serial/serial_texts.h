// What the serial layer tells the user, each text followed by the device path's reason.
#pragma once

namespace mivo::texts {

inline constexpr char kPortNoSuchDevice[] = "no such device";
inline constexpr char kPortPermissionDenied[] =
    "permission denied; add your user to the dialout group "
    "(sudo adduser $USER dialout) and log in again";
inline constexpr char kPortBusy[] = "busy, another program holds it";
inline constexpr char kPortNotSerial[] = "not a serial device";
inline constexpr char kPortNoDeviceAtIndex[] = "no serial device at this number";

}  // namespace mivo::texts
