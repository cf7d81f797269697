#include "serial/port_list.h"

#include "serial/serial_texts.h"

namespace mivo {

std::string PortStateText(const PortInfo& info) {
  switch (info.open.failure) {
    case OpenFailure::kNone:
      return texts::kPortFree;
    case OpenFailure::kBusy:
      return info.holder.empty() ? texts::kPortBusy : texts::kPortHeldBy + info.holder;
    case OpenFailure::kPermissionDenied:
      return texts::kPortPermissionDenied;
    default: {
      // The open error names the device first; the state is what follows.
      const std::string named = info.path + ": ";
      const std::string& message = info.open.message;
      return message.rfind(named, 0) == 0 ? message.substr(named.size()) : message;
    }
  }
}

}  // namespace mivo
