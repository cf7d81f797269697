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
// Followed by the setting that did not hold ("DTR", "baud rate").
inline constexpr char kPortSettingRefused[] = "the driver does not keep the line settings: ";

// The states of "mivo ports".
inline constexpr char kPortFree[] = "free";
inline constexpr char kPortHeldBy[] = "busy, held by ";

// The serial line of an emulator on TCP ("tcp:HOST:PORT").
inline constexpr char kTcpBadAddress[] =
    "not an address: give tcp:HOST:PORT, for instance tcp:127.0.0.1:1234";
inline constexpr char kTcpUnknownHost[] = "unknown host";
inline constexpr char kTcpRefused[] =
    "connection refused: nothing listens there (is the emulator running, with its serial "
    "port on TCP?)";
inline constexpr char kTcpNoAnswer[] = "no answer from the host";

}  // namespace mivo::texts
