// What the mount asks of the Amiga, one request at a time. The file system
// logic is written against this seam; the serial link implements it, tests
// implement it in memory. Every request runs on the mount's one link thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/outcome.h"
#include "mount/entry_parser.h"

namespace mivo::mount {

// Every request ends with an Outcome: kComplete; kRefused when the Amiga
// answered "NONO" (no such file or folder, or it may not be written);
// kCancelled when Cancel() ended it; kLocalFile when the local copy could not
// be made; otherwise the Amiga stopped answering, or the line failed or went
// away.

// What a whole fetch brings: a file by its Amiga path, the ROM or the floppy.
enum class Fetch { kFile, kRom, kDisk };

// How far a receive has come: the size the Amiga announced and the bytes
// that have arrived, all of them already in the part file (the local path
// followed by kPartSuffix) that becomes the local file when complete.
using FetchProgress = std::function<void(uint64_t bytes, uint64_t total)>;

class AmigaLink {
 public:
  virtual ~AmigaLink() = default;
  // The volumes of "DINF", without the ':', with the size the list gives
  // after each name, or nothing when it failed.
  virtual std::optional<std::vector<VolumeEntry>> Volumes() = 0;
  // The entries of "DCMD" on `amigaPath`: kDone, kRefused when the Amiga
  // will not list it (no such folder), kFailed.
  virtual Outcome Directory(const std::string& amigaPath, std::vector<RawEntry>* entries) = 0;
  // Receives the whole of `what` (for kFile, the Amiga file `amigaPath`) into
  // the local file `localPath`, which appears only when complete. `progress`
  // is told every step, the first once the size is known.
  virtual Outcome Receive(Fetch what, const std::string& amigaPath, const std::string& localPath,
                          const FetchProgress& progress) = 0;
  // Sends the local file `localPath` as the Amiga file `amigaPath` ("SFIL").
  virtual Outcome Send(const std::string& localPath, const std::string& amigaPath) = 0;

  // On the link thread, before each request: a Cancel() before this one is forgotten.
  virtual void Begin() {}
  // On the link thread, after each request: the listings found cut since the
  // last call (bytes came after their end: the Amiga paused longer than the
  // quiet time), by Amiga path ("" the volume list), each told once; later
  // listings wait longer.
  virtual std::vector<std::string> CutListings() { return {}; }
  // On the link thread when it has nothing to do: a look at the line. True
  // while it wants to look again soon.
  virtual bool Idle() { return false; }
  // The rest of a fetch that costs less to receive than to end (a cancel
  // costs the rest of a block and a quiet spell of the line).
  virtual uint64_t FinishCheaplyBytes() const { return 0; }
  // The quiet time that ends a listing now, in ms.
  virtual uint32_t ListingQuietMs() const { return 0; }
  // From any thread, a signal handler too: the request under way ends as soon
  // as it can (a transfer the protocol's way), and leaves the line ready.
  virtual void Cancel() {}
};

}  // namespace mivo::mount
