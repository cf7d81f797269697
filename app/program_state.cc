/*
 * Opens, reopens and numbers the serial ports and gets the transfer context ready for work on
 * them. Callers reach a port by its index in the port table; the handle that results belongs to
 * the state, while the context holds a plain pointer to it. ReopenGonePort decides whether a new
 * opening is due and ReopenPort does it, leaving either a live port or the error and rate for the
 * next try. Port work then goes through StartPortWork or RunPortWork, on a worker when the hooks
 * are set, else on the calling thread.
 */
#include "app/program_state.h"

#include <algorithm>

namespace mivo {

// A lost line outranks the outcome: kComplete with lineGone set still gives kLineGone.
LinkAnswer LinkAnswerAfter(Outcome end, bool lineGone, LinkAnswer before) {
  if (lineGone || end == Outcome::kLineGone) return LinkAnswer::kLineGone;
  switch (end) {
    case Outcome::kComplete:
    case Outcome::kRefused:  // a refusal is an answer
      return LinkAnswer::kAnswered;
    case Outcome::kFailed:
      return LinkAnswer::kSilent;
    default:  // cancelled, or nothing went out (no port, the local file)
      return before;
  }
}

void WatchTheCancel(ProgramState& state);

std::unique_ptr<SerialPort> OpenPortAt(ProgramState& state, unsigned index, OpenError* error) {
  if (index == 0 && state.demoPort) return state.demoPort();
  // An index past the end of the table is not looked up here; it falls through to OpenSerialPort,
  // which reports through `error`.
  if (index > kMaxPortIndex && index < state.portTable.size()) {
    return OpenDevicePort(state.portTable[index], error);
  }
  return OpenSerialPort(index, state.portTable, error);
}

bool ReopenPort(ProgramState& state) {
  // The rate must be read before the handle is reset below. Without a handle the rate saved by an
  // earlier failed try counts, and only when that is 0 the one in the Settings.
  uint32_t rate = state.portHandle ? state.portHandle->GetBaudRate() : state.lostRate;
  if (rate == 0) rate = state.settings.baudRate;
  // Nothing may keep pointing at the handle that closes.
  state.context.port = nullptr;
  state.portHandle.reset();
  OpenError error;
  std::unique_ptr<SerialPort> port = OpenPortAt(state, state.currentPortIndex, &error);
  if (!port) {
    state.portWentAway = true;
    state.lostRate = rate;
    state.portError = error;
    state.portErrorIndex = state.currentPortIndex;
    state.linkAnswer = LinkAnswer::kNoPort;
    return false;
  }
  port->SetBaudRate(rate);
  state.portHandle = std::move(port);
  state.portWentAway = false;
  state.portError = OpenError{};
  state.linkAnswer = LinkAnswer::kUnknown;
  state.context.port = state.portHandle.get();
  // The cancel flag is watched per handle, so the new one has to be told again.
  WatchTheCancel(state);
  return true;
}

bool ReopenGonePort(ProgramState& state) {
  // Also the port the run named that did not open at the start (busy, not
  // plugged in yet): the user may have freed it or plugged it in since.
  const bool namedPortFailed = state.portError.failure != OpenFailure::kNone &&
                               state.portErrorIndex == state.currentPortIndex;
  const bool gone =
      state.portHandle ? state.portHandle->LineGone() : state.portWentAway || namedPortFailed;
  // With no handle and no recorded failure nothing is tried, and the answer is false.
  if (!gone) return state.portHandle != nullptr;
  return ReopenPort(state);
}

std::vector<SystemPort> OtherPorts(const ProgramState& state) {
  std::vector<SystemPort> others;
  if (!state.systemPorts) return others;
  // Only the first five entries count as known, so a device that PortIndexOf appended is still
  // listed.
  const size_t scanned = std::min<size_t>(state.portTable.size(), 5);
  for (const SystemPort& port : state.systemPorts()) {
    bool known = false;
    for (size_t i = 0; i < scanned && !known; ++i)
      known = SameDevice(state.portTable[i], port.name);
    // A device the machine reports twice is kept once.
    for (const SystemPort& other : others) known = known || SameDevice(other.name, port.name);
    if (!known) others.push_back(port);
  }
  return others;
}

unsigned PortIndexOf(ProgramState& state, const std::string& name) {
  for (size_t i = 0; i < state.portTable.size(); ++i) {
    if (SameDevice(state.portTable[i], name)) return static_cast<unsigned>(i);
  }
  // Appending leaves the indexes given out earlier valid.
  state.portTable.push_back(name);
  return static_cast<unsigned>(state.portTable.size() - 1);
}

bool OpenFirstPort(ProgramState& state, OpenError* lastError, std::vector<OpenError>* errors) {
  for (state.currentPortIndex = 0; state.currentPortIndex < 5; ++state.currentPortIndex) {
    OpenError error;
    state.portHandle = OpenPortAt(state, state.currentPortIndex, &error);
    if (state.portHandle) return true;
    if (errors) errors->push_back(error);
    // A missing device does not displace a reason already held: with COM1 busy and COM2 to COM5
    // missing, the error of COM1 stays, provided it has a message.
    if (lastError && (error.failure != OpenFailure::kNoSuchDevice || lastError->message.empty())) {
      *lastError = error;
    }
  }
  return false;
}

// The port's writes and drains give up on the program's cancel too.
void WatchTheCancel(ProgramState& state) {
  if (state.portHandle) state.portHandle->WatchCancel(&state.context.cancelRequested);
}

// Wait time, baud rate and error limit are copied here but not in PrepareContext, which renews
// only the port, buffer, block length and cancel flag.
void LoadContext(ProgramState& state) {
  TransferContext& context = state.context;
  WatchTheCancel(state);
  context.port = state.portHandle.get();
  context.blockLength = state.settings.bufferLength;
  context.waitTimeMs = state.settings.waitTimeMs;
  context.newBaudRate = state.settings.baudRate;
  context.maxErrors = state.settings.maxCrcErrors;
  context.buffer = state.transferBuffer.data();
}

void RunPortWork(ProgramState& state, const std::function<void()>& work) {
  if (state.runPortWork) {
    state.runPortWork(work);
  } else {
    work();
  }
}

void StartPortWork(ProgramState& state, std::function<void()> work, std::function<void()> then) {
  if (state.startPortWork && state.portWorkAtOnce == 0) {
    // The hook may return before the work has run, so whatever both callables capture must outlive
    // this call.
    state.startPortWork(std::move(work), std::move(then));
    return;
  }
  RunPortWork(state, work);
  if (then) then();
}

void PrepareContext(ProgramState& state) {
  TransferContext& context = state.context;
  WatchTheCancel(state);
  context.port = state.portHandle.get();
  context.cancelRequested = state.stopRequested.load() ? 1 : 0;
  context.buffer = state.transferBuffer.data();
  context.blockLength = state.settings.bufferLength;
}

}  // namespace mivo
