// What the mount asks of the Amiga, one request at a time. The file system
// logic is written against this seam; the serial link implements it, tests
// implement it in memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mount/entry_parser.h"

namespace mivo::mount {

enum class LinkResult {
  kDone,
  kRefused,    // the Amiga answered "NONO": no such file, or it may not be written
  kFailed,     // the Amiga stopped answering, the line failed, or the transfer was cut
  kLocalError  // the local copy could not be made
};

// What a whole fetch brings: a file by its Amiga path, the ROM or the floppy.
enum class Fetch { kFile, kRom, kDisk };

class AmigaLink {
 public:
  virtual ~AmigaLink() = default;
  // The volume names of "DINF", without the ':', or nothing when it failed.
  virtual std::optional<std::vector<std::string>> Volumes() = 0;
  // The entries of "DCMD" on `amigaPath`, or nothing when it failed.
  virtual std::optional<std::vector<RawEntry>> Directory(const std::string& amigaPath) = 0;
  // Receives the whole of `what` (for kFile, the Amiga file `amigaPath`) into
  // the local file `localPath`, which appears only when complete.
  virtual LinkResult Receive(Fetch what, const std::string& amigaPath,
                             const std::string& localPath) = 0;
  // Sends the local file `localPath` as the Amiga file `amigaPath` ("SFIL").
  virtual LinkResult Send(const std::string& localPath, const std::string& amigaPath) = 0;
};

}  // namespace mivo::mount
