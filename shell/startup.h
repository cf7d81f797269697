// The start of a run, decided once for both windows and the command line:
// which rates --baud takes, which port opens at which rate, and what the
// notices and the failure say.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/ui.h"
#include "serial/port_table.h"
#include "shell/demo_amiga.h"

namespace mivo {

// The rates --baud takes: the seven of the "SPAR" negotiation, and the
// standard rates from 300 to 115,200 (a shell's TYPE at the other end of a
// raw stream may run at any of them). Empty when `rate` is taken, otherwise
// why not, ready to show.
std::string CheckBaudRate(uint32_t rate);
// The same for the option's text as typed ("fast", "0", "28800").
std::string CheckBaudRate(const std::string& typed, uint32_t* rate);

// How the program finds its port: the first of COM1 to COM5 that opens (the
// default), a named device at COM1 (--port), or the built-in simulated Amiga
// (--demo). `baud`: the rate the port opens at (0: 9,600), for an Amiga that
// an earlier run moved there; one that CheckBaudRate takes.
struct PortOptions {
  std::string device;
  uint32_t baud = 0;
  bool demo = false;
  // The devices behind COM1.. instead of the machine's (tests); with a table
  // and no `systemPorts`, the machine has no other ports.
  std::optional<PortTable> table;
  // The serial ports of the machine instead of SystemPorts() (tests).
  std::optional<std::vector<SystemPort>> systemPorts;
};

// The outcome of opening the port of a run.
struct PortOpening {
  bool opened = false;
  bool scanned = false;      // the COM1..COM5 scan ran (no --port, no --demo)
  bool demoFailed = false;   // --demo: the simulated Amiga did not start
  bool rateRefused = false;  // --baud: the port refused the rate (it stays at 9,600)
  uint32_t baud = 0;         // the rate asked for
  std::string error;         // why nothing opened (the last reason, naming the device)
  // The scan: why each port before the one that opened (all of them, when
  // none did) did not open, COM1 first.
  std::vector<OpenError> scanErrors;
};

// Opens the port as `options` say into state.portHandle and currentPortIndex
// (the demo Amiga, started into `demo`, is put at COM1), sets the starting
// rate (Settings.baudRate too) and loads the context. No message is shown.
PortOpening OpenProgramPort(ProgramState& state, const PortOptions& options,
                            std::unique_ptr<DemoAmiga>* demo);

// Why a run has no port, naming the device and the reason once; empty when a
// port opened. A window shows it and ends when the port was asked for by name
// (--port, --demo); the command line prints it and ends in every case.
std::string StartupFailureText(const PortOpening& opening);
// "the serial port cannot be set to N baud" when --baud was refused, else
// empty: a notice in the windows (which go on at 9,600), a failure for the
// command line.
std::string RateRefusedText(const PortOpening& opening);

// The notices of the start in a window: "Port COM%d." when the scan opened a
// port above COM1; "No Serial Port (MIVO AMIGA TRANSFERT)" on `out` and then
// "No Serial Port, sorry." when nothing opened; the refused rate, when the
// port stays at 9,600. Caption "MIVO AMIGA TRANSFERT". Beside the first two,
// each port that did not open with its reason as "mivo ports" gives it (the
// process that holds a busy one, the dialout group), and what to do when
// none opened (--demo).
//
// When the scan ran and the machine has serial ports beyond COM1 to COM5 (a
// USB adapter is often COM7), the Amiga may be there: "No Serial Port,
// sorry." then names them too, and a port that opened is probed (through
// StartPortWork: in the Qt window the notice comes once the probe has ended,
// the window up meanwhile; `ui` must outlive it); when it does not answer, a
// notice says so and names them.
void ShowStartupNotices(ProgramState& state, const PortOpening& opening, Ui& ui, std::ostream& out);

// "This PC also has COM7 (USB Serial Port): ..." for `others` (not empty).
std::string OtherPortsText(const std::vector<SystemPort>& others);

}  // namespace mivo
