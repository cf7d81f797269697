/*
 * Picks the backend by name: a tcp: prefix leads to the socket backend, any other name is resolved
 * to a path and opened as a device.
 */
#include "serial/open_port.h"

#include <sys/stat.h>

#include "serial/posix/posix_serial_port.h"
#include "serial/tcp/tcp_serial_port.h"

namespace mivo {

bool IsTcpPortName(const std::string& name) { return name.rfind(kTcpPrefix, 0) == 0; }

std::string ResolvePortName(const std::string& name, const std::string& devRoot) {
  if (name.empty() || IsTcpPortName(name) || name.find('/') != std::string::npos) return name;
  struct stat info {};
  // The by-id folder wins over a plain device name; a name found in neither comes back unchanged.
  for (const std::string& candidate : {devRoot + "/serial/by-id/" + name, devRoot + "/" + name}) {
    if (::stat(candidate.c_str(), &info) == 0) return candidate;
  }
  return name;
}

std::unique_ptr<SerialPort> OpenPortByName(const std::string& name, OpenError* error) {
  if (IsTcpPortName(name)) {
    std::string address = name.substr(sizeof kTcpPrefix - 1);
    // The emulators write the address as a URL: tcp://HOST:PORT.
    if (address.rfind("//", 0) == 0) address.erase(0, 2);
    return OpenTcpSerialPort(address, error);
  }
  return OpenPosixSerialPort(ResolvePortName(name), error);
}

}  // namespace mivo
