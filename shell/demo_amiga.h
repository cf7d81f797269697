// The sample Amiga that --demo serves: DH0: and RAM: with a few files, a
// floppy image in DF0: and the generated ROM, all in a temporary folder that
// goes away with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial_port.h"
#include "sim/sim_config.h"

namespace mivo {

class DemoFolder {
 public:
  // Null, with the reason in `error`, when the folder cannot be made.
  static std::unique_ptr<DemoFolder> Make(std::string* error);
  ~DemoFolder();
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

  const std::string& path() const { return path_; }
  // The simulated Amiga serving this folder.
  sim::SimConfig Config() const;

 private:
  explicit DemoFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The simulated Amiga of --demo with its sample volumes, ROM and ADF, inside
// the program at the other end of an in-memory line (Windows has no
// pseudo-terminals). Must outlive the ports opened on it.
class DemoAmiga {
 public:
  virtual ~DemoAmiga() = default;
  virtual std::unique_ptr<SerialPort> OpenPort() = 0;
};
// Null, with the reason in `error`, when it cannot start. `baud`: the rate
// its line starts at (0: 9,600), as for an Amiga that an earlier run moved.
std::unique_ptr<DemoAmiga> StartDemoAmiga(uint32_t baud, std::string* error);

}  // namespace mivo
