// A pseudo-terminal pair, for the programs that play the far end of a serial
// line on this machine: the simulated Amiga, the emulated cable, the tests.
#pragma once

#include <termios.h>

#include <string>

namespace mivo::posix {

// Closes what it holds.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  std::string slavePath;
  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();
};

// Opens a pair, both ends non-blocking and closed on exec; the slave gets
// `settings` when given, else the kernel's defaults. False, with `error`
// filled, when no pair can be made.
bool OpenPseudoTerminal(PseudoTerminal& pty, const termios* settings, std::string* error = nullptr);

// Raw binary settings at `speed` (a B constant), receiver on, no modem control.
termios RawSettings(speed_t speed);

}  // namespace mivo::posix
