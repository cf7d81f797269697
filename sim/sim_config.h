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
  uint32_t hangUpAfterBlocks = 0;  // closes the PC's connection or pty once N blocks went through
  bool stallOnce = false;          // only the first transfer that reaches block N stalls
  bool refusePaths = false;        // "NONO" to every Amiga path of "RFIL" and "SFIL"
  bool refuseListings = false;     // "NONO" to "DINF", "DDIR" and "DCMD"
  // Every "DCMD" answer also carries entries that no folder may hold: "..",
  // ".", "a/b" and an empty name, as a broken or hostile companion might send.
  bool hostileNames = false;
  // Every "DCMD" answer pauses this long after its first `pauseListingAfter`
  // lines, as a floppy's seek may; 0 leaves it off.
  uint32_t pauseListingMs = 0;
  uint32_t pauseListingAfter = 1;
  // "SPAR" adopts the block length but leaves the line at its rate, as a
  // serial device that refused the new one would.
  bool keepRate = false;
  // Damage that the block checksum cannot see: one byte, its bits inverted,
  // changed before the checksum is taken. -1 leaves it off.
  int64_t changeStoredByte = -1;  // in what "SFIL" and "SDIS" store
  int64_t changeServedByte = -1;  // in what the Nth "RFIL", "RROM" or "RDIS" sends
  uint32_t changedPass = 1;       // that N, counted from 1 over the whole run
};

// The Amiga shell's own TYPE at the other end of the cable instead of the
// companion: nothing answers command words then.
enum class TypeMode {
  kNone,
  kToFile,    // "TYPE SER: TO <FILENAME>": stores what arrives into `file`
  kFromFile,  // "TYPE <FILENAME> TO SER:": sends `file` raw
};

struct TypeConfig {
  TypeMode mode = TypeMode::kNone;
  std::string file;  // a host file
  // kFromFile: how long after the start the sending begins, for the PC to be
  // ready to receive.
  uint32_t startDelayMs = 0;
  // kToFile: once the stream has begun, this long without a byte ends it: the
  // file is complete and later bytes are dropped. Above the PC's 2,000 ms
  // pause between blocks.
  uint32_t quietMs = 10000;
};

struct SimConfig {
  std::vector<Volume> volumes;
  std::string romImage;      // empty: a generated 524,288-byte image
  std::string adfImage;      // the floppy in DF0:
  uint32_t baudRate = 9600;  // the rate of the Amiga's line at the start
  Faults faults;
  TypeConfig type;
  // Every command word served is appended to this file, a line each (for
  // tests that count what the PC asked for); empty: none.
  std::string logFile;
};

}  // namespace mivo::sim
