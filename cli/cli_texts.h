// What the mivo command prints besides the texts of the link.
#pragma once

namespace mivo::cli::texts {

inline constexpr char kContReceived[] = "CONT received";
inline constexpr char kCannotOpen[] = "cannot open the serial port ";
inline constexpr char kNoDemo[] = "cannot start the simulated Amiga: ";
inline constexpr char kCannotOpenLocal[] = "cannot open ";
inline constexpr char kCancelled[] = "cancelled";
inline constexpr char kTransferFailed[] = "the transfer failed";
inline constexpr char kTransferRefused[] = "the Amiga refused the transfer";
inline constexpr char kInsertEmptyDisk[] = "Please insert a empty DISK into DF0:";
inline constexpr char kYesNo[] = " [y/N] ";
inline constexpr char kNoTerminalForQuestion[] =
    "write-disk writes over the floppy in DF0:; without a terminal to ask, give --yes";
inline constexpr char kNothingWritten[] = "nothing written";

}  // namespace mivo::cli::texts
