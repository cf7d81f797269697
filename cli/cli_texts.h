// What the mivo command prints besides the texts of the link.
#pragma once

namespace mivo::cli::texts {

inline constexpr char kContReceived[] = "CONT received";
inline constexpr char kCannotOpen[] = "cannot open the serial port ";
inline constexpr char kNoDemo[] = "cannot start the simulated Amiga: ";

}  // namespace mivo::cli::texts
