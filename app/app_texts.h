// Texts of the application shell that the user sees.
#pragma once

namespace mivo::texts {

inline constexpr char kNotConnected[] = "Amiga is not connected";
inline constexpr char kConnectionErrorCaption[] = "Connection Error";
// The not-connected box of "Properties...".
inline constexpr char kNotConnectedProperties[] =
    "Amiga is not connected. The Properties must be: RTS/CTS, 9600 baud, 8bits, 1stop, non parity";
inline constexpr char kPortNotice[] = "Port COM%d.";
inline constexpr char kNoSerialPort[] = "No Serial Port, sorry.";
inline constexpr char kNoSerialPortStdout[] = "No Serial Port (MIVO AMIGA TRANSFERT)";

// The warnings before the two raw streaming commands, %d the port's baud rate.
inline constexpr char kWarningCaption[] = "WARNING";
inline constexpr char kSendToSerWarning[] =
    "This command is for sending data directly into serial port using Amiga command: TYPE SER: "
    "TO <FILENAME>.The serial parameters must be: RTS/CTS, Bits=8,Stop=1, NonParity and "
    "BaudRate=%d. Remember that the data sended via Type SER: is 200 or 196 aligned (ROM 1.3 or "
    "ROM 2/3). MivoTransPc must be turn off.";
inline constexpr char kReceiveFromSerWarning[] =
    "This command is for to receive data directly from serial port via Amiga command: TYPE "
    "<FILENAME> TO SER:.The serial parameters must be: RTS/CTS, Bits=8,Stop=1, NonParity and "
    "BaudRate=%d. Remember that the data sended via Type SER: is 196 aligned. MivoTransPc must be "
    "turn off";

}  // namespace mivo::texts
