// Texts that only the Qt views show (the texts the program shares with its
// other front ends are in app/app_texts.h and dialogs/dialog_texts.h).
#pragma once

namespace mivo::gui::texts {

// The command line of mivo-gui.
inline constexpr char kDescription[] =
    "The desktop program of mivo: browse an Amiga's volumes over a null-modem cable, receive "
    "and send files, dump the ROM, read and write floppies.";
inline constexpr char kPortOption[] = "Use DEVICE as COM1 (a serial device such as /dev/ttyUSB0).";
inline constexpr char kDemoOption[] =
    "Talk to the built-in simulated Amiga (sample volumes, ROM and floppy) instead of a port.";

}  // namespace mivo::gui::texts

namespace mivo::gui::texts {

// The filters of the file choosers: the description, then the pattern.
inline constexpr char kAllFilter[] = "All File (*)";
inline constexpr char kAdfFilter[] = "ADF File (*.adf)";
inline constexpr char kRomFilter[] = "ROM File (*.rom)";

}  // namespace mivo::gui::texts
