/*
 * Takes a snapshot of the port, link and folder from the program state and turns it into status
 * bar texts. Only ReadStatusBar looks at the state; the text functions work from its snapshot
 * alone. An empty text means the part has nothing to show, and StatusBarText leaves it out.
 */
#include "shell/status_bar.h"

#include "app/connection.h"
#include "names/amiga_names.h"
#include "shell/shell_texts.h"

namespace mivo {

StatusBarInfo ReadStatusBar(const ProgramState& state) {
  StatusBarInfo info;
  info.portName = "COM" + std::to_string(state.currentPortIndex + 1);
  SerialPort* port = state.portHandle.get();
  if (port) {
    info.device = PortDevice(state, state.currentPortIndex);
    info.baudRate = port->GetBaudRate();
    info.link = state.linkAnswer;
  } else {
    // Overrides whatever linkAnswer still holds; StatusPortText tests this value, not portName,
    // which is filled even without a port.
    info.link = LinkAnswer::kNoPort;
  }
  info.amigaPath = state.remotePath;
  return info;
}

std::string StatusPortText(const StatusBarInfo& info) {
  if (info.link == LinkAnswer::kNoPort) return texts::kStatusNoPort;
  return info.device.empty() ? info.portName : info.portName + " " + info.device;
}

std::string StatusRateText(const StatusBarInfo& info) {
  if (info.baudRate == 0) return {};
  return std::to_string(info.baudRate) + " baud";
}

std::string StatusLinkText(const StatusBarInfo& info) {
  switch (info.link) {
    case LinkAnswer::kAnswered:
      return texts::kStatusConnected;
    case LinkAnswer::kSilent:
      return texts::kStatusNotConnected;
    case LinkAnswer::kStillSending:
      return texts::kStatusStillSending;
    case LinkAnswer::kNoPort:
      // StatusPortText already says that there is no port.
      return {};
    case LinkAnswer::kUnknown:
      break;
  }
  return texts::kStatusNotProbed;
}

std::string StatusPathText(const StatusBarInfo& info) {
  return info.amigaPath.empty() ? texts::kStatusVolumes : AmigaToUtf8(info.amigaPath);
}

std::string StatusBarText(const StatusBarInfo& info) {
  std::string text;
  for (const std::string& part : {StatusPortText(info), StatusRateText(info), StatusLinkText(info),
                                  StatusPathText(info)}) {
    // Skipped before the separator is added, so no gap shows: index 0, no device name, 9600,
    // kAnswered and an empty path give "COM1  |  9600 baud  |  connected  |  volumes".
    if (part.empty()) continue;
    if (!text.empty()) text += "  |  ";
    text += part;
  }
  return text;
}

}  // namespace mivo
