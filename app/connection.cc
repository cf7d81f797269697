/*
 * Words the state of the serial connection for the user and runs the way back when the Amiga does
 * not answer. A probe leads to a continuation at once if it succeeds; otherwise a box explains why
 * and may offer a search of the other baud rates, whose result the user can accept. The functions
 * ending in Then pass their result to a callback, and the plain ones wrap them for callers that
 * need it as a return value. All of them share ProgramState, above all portHandle, linkAnswer and
 * portWorkStopped.
 */
#include "app/connection.h"

#include <fmt/format.h>

#include <memory>

#include "app/app_texts.h"
#include "app/navigation.h"
#include "link/rate_search.h"
#include "serial/port_list.h"
#include "serial/serial_ops.h"

namespace mivo {

std::string RateListText(const std::vector<uint32_t>& rates) {
  std::string list;
  for (size_t i = 0; i < rates.size(); ++i) {
    // The last separator differs: 1200, 2400 and 9600 give "1200, 2400 or 9600", and a single rate
    // stands alone.
    if (i > 0) list += i + 1 == rates.size() ? " or " : ", ";
    list += std::to_string(rates[i]);
  }
  return list;
}

// The index counts from 0 and the COM number from 1; the device follows only where PortDevice has
// something to add.
std::string PortName(const ProgramState& state, unsigned index) {
  std::string name = "COM" + std::to_string(index + 1);
  const std::string device = PortDevice(state, index);
  if (!device.empty()) name += " " + device;
  return name;
}

std::string PortDevice(const ProgramState& state, unsigned index) {
  if (index >= state.portTable.size()) return {};
  // On Windows the table names COM ports: "COM4 COM4" would say it twice.
  const std::string& device = state.portTable[index];
  return device == "COM" + std::to_string(index + 1) ? std::string() : device;
}

std::string CurrentPortName(const ProgramState& state) {
  return PortName(state, state.currentPortIndex);
}

std::vector<std::string> PortDetails(const ProgramState& state, unsigned count) {
  // A probe set in the state replaces the default one, which opens the port.
  const PortProbe probe = state.probePort ? PortProbe(state.probePort) : PortProbe(ProbeByOpening);
#ifdef _WIN32
  // Windows' own names, no port opened yet: opening the port the program is
  // on would reset its line.
  const std::vector<PortInfo> known = DescribeComPorts(nullptr);
#endif
  std::vector<std::string> details;
  for (unsigned index = 0; index < count; ++index) {
    // Rows beyond the table are still filled, so the result has exactly count entries.
    if (index >= state.portTable.size()) {
      details.emplace_back(texts::kPortNoDevice);
      continue;
    }
    const std::string& path = state.portTable[index];
    const bool current = index == state.currentPortIndex && state.portHandle;
    // The demo port sits at index 0 and is no device, so it is neither looked up nor probed.
    if (index == 0 && state.demoPort) {
      details.push_back(path + (current ? std::string("  ") + texts::kPortInUseHere : ""));
      continue;
    }
#ifdef _WIN32
    const PortInfo* info = nullptr;
    for (const PortInfo& k : known) {
      if (SameDevice(k.path, path)) info = &k;
    }
    if (!info) {
      details.emplace_back(texts::kPortNoDevice);
      continue;
    }
    PortInfo row = *info;
    // The port in use is left out here, since opening it again would reset its line.
    if (!current) row.open = probe(row.path);
    // The row names the COM port already: only what Windows calls its device.
    const std::string name = row.friendlyName;
#else
    PortInfo row;
    // Only ports not in use are probed; the current one just gets its path as the name.
    if (!current) {
      row = DescribePorts(PortTable{path}, "", probe).front();
    } else {
      row.device = path;
    }
    const std::string name = row.device.empty() ? path : row.device;
#endif
    details.push_back((name.empty() ? std::string() : name + "  ") +
                      (current ? std::string(texts::kPortInUseHere) : PortStateText(row)));
  }
  return details;
}

std::string PortTroubleText(const ProgramState& state, unsigned index, const OpenError& error) {
  const std::string path = index < state.portTable.size() ? state.portTable[index] : std::string();
#ifndef _WIN32
  if (!path.empty()) {
    // As "mivo ports" says it, the process that holds a busy port included.
    const std::vector<PortInfo> rows =
        DescribePorts(PortTable{path}, "", [&error](const std::string&) { return error; });
    if (!rows.empty()) return PortStateText(rows.front());
  }
#endif
  // The open error names the device (or the COM number) first; the reason is what follows.
  for (const std::string& named : {path + ": ", "COM" + std::to_string(index + 1) + ": "}) {
    // An empty path leaves just ": ", two characters long, which is no name to strip. With "COM3:
    // access denied" and index 2, "access denied" remains.
    if (named.size() > 2 && error.message.rfind(named, 0) == 0) {
      return error.message.substr(named.size());
    }
  }
  return error.message;
}

std::string NoAnswerText(const ProgramState& state) {
  const std::string port = CurrentPortName(state);
  const uint32_t rate = GetBaudRate(state.portHandle.get());
  return state.offerRateSearch ? fmt::format(texts::kNoAnswerOn, port, rate)
                               : fmt::format(texts::kNoAnswerOnCommandLine, port, rate);
}

std::string NoPortText(const ProgramState& state) {
  std::string text = texts::kNoPortOpen;
  // The bracketed reason appears only if an open has failed; portErrorIndex names that port, which
  // need not be the current one.
  if (state.portError.failure != OpenFailure::kNone || !state.portError.message.empty()) {
    text += " (" + PortName(state, state.portErrorIndex) + ": " +
            PortTroubleText(state, state.portErrorIndex, state.portError) + ")";
  }
  text += ". ";
  text += state.offerRateSearch ? texts::kNoPortWhatToDo : texts::kNoPortWhatToDoCommandLine;
  return text;
}

void FindAmigaRateThen(ProgramState& state, std::function<void(uint32_t)> then) {
  // Shared by both callbacks, so the result outlives this function when the work ends later. It
  // stays 0 if no rate answers.
  auto found = std::make_shared<uint32_t>(0);
  StartPortWork(
      state,
      [&state, found] {
        PrepareContext(state);
        SerialPort* port = state.portHandle.get();
        const RateSearch search = SearchBaudRates(state.context, RatesToSearch(GetBaudRate(port)));
        if (search.found) *found = search.rate;
      },
      [found, then] { then(*found); });
}

uint32_t FindAmigaRate(ProgramState& state) {
  // The callback writes to a local by reference, so it must run before this function returns;
  // atOnce is held across the call for that.
  const PortWorkAtOnce atOnce(state);
  uint32_t rate = 0;
  FindAmigaRateThen(state, [&rate](uint32_t found) { rate = found; });
  return rate;
}

// The rate is kept in three places, the port, the settings and the link context, and they must
// change together.
void UseRate(ProgramState& state, uint32_t rate) {
  SetBaudRate(state.portHandle.get(), rate);
  state.settings.baudRate = rate;
  state.context.newBaudRate = rate;
}

std::string StillSendingText(const ProgramState& state) {
  // Whole KB, rounded down: 2047 bytes show as 1.
  return fmt::format(texts::kStillSending, state.stillSendingBytes / 1024);
}

std::string NotConnectedText(const ProgramState& state, const char* partText) {
  // A lost line and a listing still being sent come first, as the general advice about rates and
  // cables would mislead there. Without an open port linkAnswer is not consulted, and NoPortText
  // gives the reason.
  if (state.portHandle && state.linkAnswer == LinkAnswer::kLineGone) {
    return std::string(partText) + "\n\n" +
           fmt::format(texts::kLineGoneWhatToDo, CurrentPortName(state));
  }
  // The Amiga is there, at this rate: nothing of the way back applies.
  if (state.portHandle && state.linkAnswer == LinkAnswer::kStillSending) {
    return StillSendingText(state) + "\n\n" + texts::kStillSendingWhatToDo;
  }
  return std::string(partText) + "\n\n" +
         (state.portHandle ? NoAnswerText(state) : NoPortText(state));
}

bool ProbeOrExplain(ProgramState& state, Ui& ui, const char* partText) {
  const PortWorkAtOnce atOnce(state);
  bool connected = false;
  ProbeOrExplainThen(state, ui, partText, [&connected](bool answered) { connected = answered; });
  return connected;
}

void ProbeOrExplainThen(ProgramState& state, Ui& ui, const char* partText,
                        std::function<void(bool)> then) {
  // state and ui are captured by reference and partText as a bare pointer, so all three must stay
  // valid until the callback has run.
  ProbeLinkThen(state, [&state, &ui, partText, then](bool connected) {
    // Stopped work counts as not connected, even if the probe got an answer, and no box is shown
    // for it.
    if (connected || state.portWorkStopped) {
      then(connected && !state.portWorkStopped);
      return;
    }
    ExplainNotConnectedThen(state, ui, partText, then);
  });
}

bool ExplainNotConnected(ProgramState& state, Ui& ui, const char* partText) {
  const PortWorkAtOnce atOnce(state);
  bool goOn = false;
  ExplainNotConnectedThen(state, ui, partText, [&goOn](bool on) { goOn = on; });
  return goOn;
}

void ExplainNotConnectedThen(ProgramState& state, Ui& ui, const char* partText,
                             std::function<void(bool)> then) {
  const std::string why = NotConnectedText(state, partText);
  // No rate can bring back a line that went away.
  if (!state.portHandle || !state.offerRateSearch || state.linkAnswer == LinkAnswer::kLineGone ||
      state.linkAnswer == LinkAnswer::kStillSending) {
    ui.ShowMessage(why, texts::kConnectionErrorCaption, MessageIcon::kError);
    then(false);
    return;
  }
  if (!ui.AskYesNo(why + "\n\n" + texts::kOfferRateSearch, texts::kConnectionErrorCaption)) {
    then(false);
    return;
  }
  // Taken before the search starts, to compare with the rate found and to name in the message if
  // none is.
  uint32_t before = GetBaudRate(state.portHandle.get());
  if (before == 0) before = state.settings.baudRate;  // a port that cannot say its rate
  state.linkAnswer = LinkAnswer::kSearching;
  ui.StatusChanged();
  FindAmigaRateThen(state, [&state, &ui, before, then](uint32_t found) {
    // After a stop the search result means nothing, so the link counts as silent and no box
    // appears.
    if (state.portWorkStopped) {
      state.linkAnswer = LinkAnswer::kSilent;
      then(false);
      return;
    }
    // A rate found wins; only without one is the port asked whether its line went away during the
    // search.
    state.linkAnswer = found != 0                     ? LinkAnswer::kAnswered
                       : state.portHandle->LineGone() ? LinkAnswer::kLineGone
                                                      : LinkAnswer::kSilent;
    if (found == 0) {
      ui.ShowMessage(fmt::format(texts::kRateNotFound, RateListText(RatesToSearch(before)), before),
                     texts::kRateSearchCaption, MessageIcon::kError);
      then(false);
      return;
    }
    // An answer at the rate already set needs no question and no change, and goes straight on to
    // success.
    if (found != before) {
      if (!ui.AskYesNo(fmt::format(texts::kRateFound, found), texts::kRateSearchCaption)) {
        state.linkAnswer = LinkAnswer::kSilent;  // not at the rate the port stays at
        then(false);
        return;
      }
      UseRate(state, found);
    }
    state.linkAnswer = LinkAnswer::kAnswered;
    then(true);
  });
}

}  // namespace mivo
