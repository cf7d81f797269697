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

  // Misbehaviour in the block exchanges. Blocks count from 1 within each
  // transfer; 0 leaves the fault off.
  uint32_t badChecksumOnce = 0;    // sends block N with a wrong checksum the first time
  uint32_t badChecksumAlways = 0;  // sends block N with a wrong checksum every time
  uint32_t nonoAfterData = 0;      // receiving: "NONO" once to block N's bytes
  uint32_t nonoAfterChecksum = 0;  // receiving: "NONO" once to block N's checksum
  uint32_t garbleAnswer = 0;       // receiving: four wrong bytes instead of block N's "OKOK"
  uint32_t stallAfterBlocks = 0;   // falls silent once N blocks have gone through
  uint32_t stallMs = 0;            // how long that silence lasts; 0: for good
  bool refusePaths = false;        // "NONO" to every Amiga path of "RFIL" and "SFIL"
};

struct SimConfig {
  std::vector<Volume> volumes;
  std::string romImage;  // empty: a generated 524,288-byte image
  std::string adfImage;  // the floppy in DF0:
  uint32_t baudRate = 9600;
  Faults faults;
};

}  // namespace mivo::sim
