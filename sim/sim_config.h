// What the simulated Amiga serves and how it misbehaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo::sim {

// An Amiga volume ("DH0", "RAM") served from a host folder; nothing outside
// the folder is ever reachable through it.
struct Volume {
  std::string name;  // without the ':'
  std::string hostFolder;
};

// Faults switched on for tests. Each defaults to "off".
struct Faults {
  bool silent = false;  // answers nothing at all
};

struct SimConfig {
  std::vector<Volume> volumes;
  std::string romImage;  // empty: a generated 524,288-byte image
  std::string adfImage;  // the floppy in DF0:
  uint32_t baudRate = 9600;
  Faults faults;
};

}  // namespace mivo::sim
