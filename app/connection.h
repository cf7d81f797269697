// What the program tells the user when the link cannot be used, and the way
// back: the not-connected box that names the port, its rate and what to try,
// the search for the Amiga's rate that it offers, and why a port did not open.
// Both windows and the command line take their words from here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/ui.h"
#include "serial/open_error.h"

namespace mivo {

// The port of `index` as the user knows it: "COM1 /dev/ttyUSB0", "COM3"
// when the table has no device for it.
std::string PortName(const ProgramState& state, unsigned index);
// The device of the port of `index` when the table has one that is not just
// that COM name, else empty.
std::string PortDevice(const ProgramState& state, unsigned index);
// The same for the port the program is on (currentPortIndex).
std::string CurrentPortName(const ProgramState& state);

// What the Serial port dialog shows beside each of the ports of index 0 to
// `count` - 1, as "mivo ports" shows them: the device ("/dev/ttyUSB0", or
// Windows' name for it) and whether it is free, "in use here" for the port
// the program is on, "no device" where there is none.
std::vector<std::string> PortDetails(const ProgramState& state, unsigned count);

// Why the port of `index` did not open, as "mivo ports" says it: "busy, held
// by minicom (pid 1234)" where the holder can be seen, "permission denied; add
// your user to the dialout group ...", "no such device".
std::string PortTroubleText(const ProgramState& state, unsigned index, const OpenError& error);

// What to try when the probe got no answer (the port open): the port, its
// rate, the companion, the cable, Properties... and Serial.... (the command
// line names probe --find-rate instead).
std::string NoAnswerText(const ProgramState& state);
// What to do when no port is open: why the last one did not open, Serial....,
// --demo.
std::string NoPortText(const ProgramState& state);

// "the Amiga is still sending an earlier listing: 12 KB so far…", with the
// bytes of state.stillSendingBytes.
std::string StillSendingText(const ProgramState& state);

// `partText` (a command's own not-connected text), then what NoAnswerText or
// NoPortText say: the text of the box without the offer of the rate search.
// When the Amiga was still sending an earlier exchange, that instead.
std::string NotConnectedText(const ProgramState& state, const char* partText);

// The probe of a command, with the way back when it fails: `partText` (the
// command's own not-connected text), then what NoAnswerText or NoPortText
// say. With a port open and state.offerRateSearch, the box is a question
// that offers to search the other rates; on Yes the search runs (started,
// the window live meanwhile; Stop ends it as a failed search without a box), and a rate that
// answers is switched to when the user agrees
// ("The Amiga answers at 19200 baud. Use it?"), Settings.baudRate with it.
// A search that finds nothing says so and leaves the port at its rate. True
// when the link answers in the end: the command goes on.
bool ProbeOrExplain(ProgramState& state, Ui& ui, const char* partText);
// The same, started (StartPortWork): `then` gets the answer on the
// user-interface thread; a probe the user stopped gives false without a box.
void ProbeOrExplainThen(ProgramState& state, Ui& ui, const char* partText,
                        std::function<void(bool)> then);
// The same after a probe that has failed already.
bool ExplainNotConnected(ProgramState& state, Ui& ui, const char* partText);
// The same, its rate search started (StartPortWork): `then` gets the answer.
void ExplainNotConnectedThen(ProgramState& state, Ui& ui, const char* partText,
                             std::function<void(bool)> then);

// The search on its own (the command line's probe --find-rate; the windows
// through ProbeOrExplain): the port's own rate realigned first, then the
// other rates of the negotiation. The port stays at its rate; the rate found,
// or 0.
uint32_t FindAmigaRate(ProgramState& state);
void FindAmigaRateThen(ProgramState& state, std::function<void(uint32_t)> then);
// "9600, 19200 or 31200".
std::string RateListText(const std::vector<uint32_t>& rates);
// Moves the port and Settings.baudRate to `rate` (the rate the search found).
void UseRate(ProgramState& state, uint32_t rate);

}  // namespace mivo
