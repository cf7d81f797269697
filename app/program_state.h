// The program-wide state: the port, the transfer buffer, the shared texts,
// the one TransferContext and the one Settings record.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/transfer_checks.h"
#include "link/settings.h"
#include "link/status_list.h"
#include "link/transfer_context.h"
#include "link/transfer_jobs.h"
#include "serial/open_error.h"
#include "serial/port_list.h"
#include "serial/port_table.h"
#include "serial/serial_ops.h"
#include "serial/serial_port.h"

namespace mivo {

// The link as the last exchange left it: the status bar of both windows
// shows it.
enum class LinkAnswer {
  kUnknown,    // no exchange since the start, or since the port changed
  kAnswered,   // the companion answered: the probe's "CONT", a transfer it took part in
  kSilent,     // the last probe, rate search or transfer got no answer
  kLineGone,   // the device or the connection went away (an adapter pulled)
  kSearching,  // the search of the other rates is running
  kNoPort,     // no port was open
  // The line did not go quiet before the probe: the Amiga was still sending
  // the rest of an earlier exchange (stillSendingBytes of it so far).
  kStillSending,
};

// What a transfer with the companion that ended with `end` says of the link;
// `before` when it says nothing (a cancel). `lineGone`: the port says the
// device went away.
LinkAnswer LinkAnswerAfter(Outcome end, bool lineGone, LinkAnswer before);

// What the list shows, for the decisions a row's kind takes (open or
// receive, a drop target or not).
enum class ListingKind {
  kNothing,    // status rows, or empty: nothing that can be opened
  kVolumes,    // "DINF": volume names ending in ':'
  kDirectory,  // "DCMD": folders by their names, files with " [FILE]"
  kShort,      // "DDIR": bare names, the kind not known
};

// A listing as it was shown: the path, its kind and its rows (an entry, or
// a row of text).
struct ListingMemory {
  struct Row {
    std::string text;
    std::optional<ListEntry> entry;
    bool operator==(const Row&) const = default;
  };
  bool held = false;
  std::string path;
  ListingKind kind = ListingKind::kNothing;
  std::vector<Row> rows;
};

// A job's title row is cut to this many bytes.
inline constexpr size_t kStatusTextMax = 511;

struct ProgramState {
  Settings settings;
  TransferContext context;
  PortTable portTable;
  std::unique_ptr<SerialPort> portHandle;
  unsigned currentPortIndex = 0;
  std::array<uint8_t, kTransferBufferSize> transferBuffer{};
  // The row selected last, at most kEntryTextMax bytes.
  std::string entryText;
  // The title row of the job run last, at most kStatusTextMax bytes.
  std::string statusText;

  // The browser: the Amiga path of the directory shown, and what the list
  // holds.
  std::string remotePath;
  ListingKind listingKind = ListingKind::kNothing;
  // The link as the last exchange left it, for the status bar. A job's worker
  // notes how its transfer ended while the window may read it.
  std::atomic<LinkAnswer> linkAnswer{LinkAnswer::kUnknown};
  uint32_t stillSendingBytes = 0;
  // Told, from the thread of the port work, how much of an earlier exchange
  // has been read away while the line is watched before a probe (about once a
  // second); the command line says it on its error output.
  std::function<void(uint32_t bytes)> stillSendingNotice;
  // Why the port of the run (or the last one tried) did not open, when none
  // is open, and that port's index.
  OpenError portError;
  unsigned portErrorIndex = 0;
  // The port of the run went away and has not been opened again yet, and the
  // rate it ran at.
  bool portWentAway = false;
  uint32_t lostRate = 0;
  // Whether a failed probe offers the search of the other rates (the windows)
  // or names the command that runs it (the command line).
  bool offerRateSearch = true;
  std::string sendDestination;  // the Amiga name of a file being sent
  // The local file chosen last, and its name without its folder.
  std::string localFileName;
  std::string localFileTitle;
  // The Amiga companion that Send Companion... sends; empty: the one shipped
  // beside the program (FindCompanion).
  std::string companionFile;
  // The port last taken from the Serial port dialog's list, kept for the run.
  unsigned chosenPortIndex = 0;

  // The command line was asked to stop (Ctrl-C and the like): every cancel
  // flag that PrepareContext clears stays set from then on.
  std::atomic<bool> stopRequested{false};
  // How port work that waits (the probe, the listings, the negotiation) is
  // run when its caller needs the answer before it goes on: the desktop runs
  // it on the worker behind a busy wait; when empty it runs at once on the
  // calling thread (the command line, tests).
  std::function<void(const std::function<void()>&)> runPortWork;
  // How port work runs that the caller does not wait for: the desktop starts
  // `work` on the worker and returns to its event loop at once; `then` runs
  // later on the user-interface thread once the work has ended. When empty
  // (or while portWorkAtOnce is above 0) the work runs through runPortWork
  // and `then` follows at once.
  std::function<void(std::function<void()> work, std::function<void()> then)> startPortWork;
  int portWorkAtOnce = 0;
  // The user stopped the port work of the command running now (Escape, Stop):
  // what follows a stopped probe or listing says nothing more. Cleared as
  // the next command starts.
  bool portWorkStopped = false;
  // The last directory or volume listing that came whole: what a transfer's
  // rows replaced, brought back without asking the Amiga (ShowListingAgain).
  ListingMemory lastListing;
  // What the last transfer job reported besides its result.
  JobReport jobReport;

  // "Verify after transfer": every transfer job reads its bytes from the Amiga
  // a second time and compares them with the local file. Off at the start.
  bool verifyAfterTransfer = false;
  // Off, a transfer that needed blocks sent again is read back all the same;
  // with neverVerify (the command line's --no-verify) not even then.
  bool neverVerify = false;
  // What the image check and the verify pass of the last transfer job found.
  CheckReport checkReport;
  // --demo: opens the line to the simulated Amiga, which plays COM1.
  std::function<std::unique_ptr<SerialPort>()> demoPort;
  // The serial ports the machine has now (SystemPorts, or what a test says);
  // none when empty.
  std::function<std::vector<SystemPort>()> systemPorts;
  // How the Serial port dialog finds whether a port is free (opening and
  // closing it at once when empty; tests say it themselves).
  std::function<OpenError(const std::string& path)> probePort;
};

// Opens the port of `index`: the simulated Amiga at COM1 under --demo, else
// the device of the port table; beyond COM6 (where OpenSerialPort stops) the
// table's device by its name, as only the Serial port dialog chooses them.
std::unique_ptr<SerialPort> OpenPortAt(ProgramState& state, unsigned index,
                                       OpenError* error = nullptr);

// Opens the port of the run again, by the path or stable name the port table
// holds for it (a USB adapter pulled and plugged back, an emulator started
// again), at the rate it ran at. The old handle closes first: a device takes
// one opener. False, with no port open and portError saying why, when it does
// not open; portWentAway then stays set, so that the next try opens it.
bool ReopenPort(ProgramState& state);
// Before a command that needs the port: a port that went away (or one that
// did and could not be opened since), or the port named at the start that
// did not open then, is opened again. True when a port is open.
bool ReopenGonePort(ProgramState& state);

// Tries COM1 to COM5 in turn and keeps the first that opens. Without one,
// `currentPortIndex` ends at 5 and `lastError` tells why the last one failed.
// `errors` gets why each port tried before did not open, COM1 first.
bool OpenFirstPort(ProgramState& state, OpenError* lastError = nullptr,
                   std::vector<OpenError>* errors = nullptr);

// The machine's serial ports beyond those of COM1 to COM5 in the port table
// (which the start tries), in the order the machine gives them.
std::vector<SystemPort> OtherPorts(const ProgramState& state);

// The index of the port table that stands for the port named `name`; a port
// the table does not hold yet (plugged in since the start) is added at its end.
unsigned PortIndexOf(ProgramState& state, const std::string& name);

// The start of a run: the context takes the port and the Settings.
void LoadContext(ProgramState& state);

// Runs `work` as runPortWork says.
void RunPortWork(ProgramState& state, const std::function<void()>& work);

// Starts `work` as startPortWork says; `then` runs on the user-interface
// thread once it has ended (at once when the work runs here).
void StartPortWork(ProgramState& state, std::function<void()> work, std::function<void()> then);

// While it lives, StartPortWork waits for its work (RunPortWork) and calls
// `then` before it returns: for the callers that need the answer at once.
class PortWorkAtOnce {
 public:
  explicit PortWorkAtOnce(ProgramState& state) : state_(state) { ++state_.portWorkAtOnce; }
  ~PortWorkAtOnce() { --state_.portWorkAtOnce; }
  PortWorkAtOnce(const PortWorkAtOnce&) = delete;
  PortWorkAtOnce& operator=(const PortWorkAtOnce&) = delete;

 private:
  ProgramState& state_;
};

// Before every listing or job: port, cleared cancel flag, buffer, block length.
void PrepareContext(ProgramState& state);

}  // namespace mivo
