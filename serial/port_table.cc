#include "serial/port_table.h"

namespace mivo {

PortTable PortTableWith(const std::string& device, const PortTable& table) {
  PortTable result{device};
  for (const auto& other : table) {
    if (other != device) result.push_back(other);
  }
  return result;
}

}  // namespace mivo
