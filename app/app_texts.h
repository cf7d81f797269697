// Texts of the application shell that the user sees.
#pragma once

namespace mivo::texts {

inline constexpr char kNotConnected[] = "Amiga is not connected";
inline constexpr char kConnectionErrorCaption[] = "Connection Error";
inline constexpr char kPortNotice[] = "Port COM%d.";
inline constexpr char kNoSerialPort[] = "No Serial Port, sorry.";
inline constexpr char kNoSerialPortStdout[] = "No Serial Port (MIVO AMIGA TRANSFERT)";

}  // namespace mivo::texts
