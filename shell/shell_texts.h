// What the start of a run says, the same in both windows and the command line.
#pragma once

namespace mivo::texts {

// Why a run has no port; the reason of the port itself follows.
inline constexpr char kCannotOpenPort[] = "cannot open the serial port ";
inline constexpr char kCannotStartDemo[] = "cannot start the simulated Amiga: ";
// The rate asked for with --baud.
inline constexpr char kCannotSetRate[] = "the serial port cannot be set to %d baud";
inline constexpr char kBaudRateNotTaken[] =
    "--baud takes 9600, 19200, 21600, 24000, 26400, 28800 or 31200 (the rates the Amiga "
    "companion can be moved to) or a standard rate up to 115200, not %s";
// The help of --baud.
inline constexpr char kBaudHelp[] =
    "open the port at RATE instead of 9600, for an Amiga that an earlier run moved there "
    "(9600, 19200, 21600, 24000, 26400, 28800, 31200, or a standard rate up to 115200 for "
    "the raw TYPE streams)";

}  // namespace mivo::texts
