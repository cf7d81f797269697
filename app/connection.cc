#include "app/connection.h"

#include <fmt/format.h>

#include "app/app_texts.h"
#include "app/navigation.h"
#include "link/rate_search.h"
#include "serial/serial_ops.h"
#ifndef _WIN32
#include "serial/port_list.h"
#endif

namespace mivo {

std::string RateListText(const std::vector<uint32_t>& rates) {
  std::string list;
  for (size_t i = 0; i < rates.size(); ++i) {
    if (i > 0) list += i + 1 == rates.size() ? " or " : ", ";
    list += std::to_string(rates[i]);
  }
  return list;
}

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
  if (state.portError.failure != OpenFailure::kNone || !state.portError.message.empty()) {
    text += " (" + PortName(state, state.portErrorIndex) + ": " +
            PortTroubleText(state, state.portErrorIndex, state.portError) + ")";
  }
  text += ". ";
  text += state.offerRateSearch ? texts::kNoPortWhatToDo : texts::kNoPortWhatToDoCommandLine;
  return text;
}

uint32_t FindAmigaRate(ProgramState& state) {
  uint32_t found = 0;
  RunPortWork(state, [&state, &found] {
    PrepareContext(state);
    SerialPort* port = state.portHandle.get();
    const RateSearch search = SearchBaudRates(state.context, RatesToSearch(GetBaudRate(port)));
    if (search.found) found = search.rate;
  });
  return found;
}

void UseRate(ProgramState& state, uint32_t rate) {
  SetBaudRate(state.portHandle.get(), rate);
  state.settings.baudRate = rate;
  state.context.newBaudRate = rate;
}

std::string StillSendingText(const ProgramState& state) {
  char text[128];
  std::snprintf(text, sizeof text, texts::kStillSending, state.stillSendingBytes / 1024);
  return text;
}

std::string NotConnectedText(const ProgramState& state, const char* partText) {
  // The Amiga is there, at this rate: nothing of the way back applies.
  if (state.portHandle && state.linkAnswer == LinkAnswer::kStillSending) {
    return StillSendingText(state) + "\n\n" + texts::kStillSendingWhatToDo;
  }
  return std::string(partText) + "\n\n" +
         (state.portHandle ? NoAnswerText(state) : NoPortText(state));
}

bool ProbeOrExplain(ProgramState& state, Ui& ui, const char* partText) {
  return ProbeLink(state) || ExplainNotConnected(state, ui, partText);
}

bool ExplainNotConnected(ProgramState& state, Ui& ui, const char* partText) {
  const std::string why = NotConnectedText(state, partText);
  if (!state.portHandle || !state.offerRateSearch ||
      state.linkAnswer == LinkAnswer::kStillSending) {
    ui.ShowMessage(why, texts::kConnectionErrorCaption, MessageIcon::kError);
    return false;
  }
  if (!ui.AskYesNo(why + "\n\n" + texts::kOfferRateSearch, texts::kConnectionErrorCaption)) {
    return false;
  }
  uint32_t before = GetBaudRate(state.portHandle.get());
  if (before == 0) before = state.settings.baudRate;  // a port that cannot say its rate
  const uint32_t found = FindAmigaRate(state);
  if (found == 0) {
    ui.ShowMessage(fmt::format(texts::kRateNotFound, RateListText(RatesToSearch(before)), before),
                   texts::kRateSearchCaption, MessageIcon::kError);
    return false;
  }
  if (found != before) {
    if (!ui.AskYesNo(fmt::format(texts::kRateFound, found), texts::kRateSearchCaption)) {
      return false;
    }
    UseRate(state, found);
  }
  state.linkAnswer = LinkAnswer::kAnswered;
  return true;
}

}  // namespace mivo
