// The program-wide state: the port, the transfer buffer, the shared texts,
// the one TransferContext and the one Settings record.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/transfer_checks.h"
#include "link/settings.h"
#include "link/transfer_jobs.h"
#include "link/transfer_context.h"
#include "serial/open_error.h"
#include "serial/port_table.h"
#include "serial/serial_ops.h"
#include "serial/serial_port.h"

namespace mivo {

class ProgressView;

struct ProgramState {
  Settings settings;
  TransferContext context;
  PortTable portTable;
  std::unique_ptr<SerialPort> portHandle;
  unsigned currentPortIndex = 0;
  std::array<uint8_t, kTransferBufferSize> transferBuffer{};
  std::array<char, 128> entryText{};
  std::array<char, 512> statusText{};

  // The browser: the Amiga path of the directory shown, and whether the list
  // holds a listing (1) or nothing that can be opened (0).
  std::string remotePath;
  int listingState = 0;
  std::string sendDestination;  // the Amiga name of a file being sent
  // The local file of the running job; the context's localName points at it.
  std::string localFileName;
  std::string localFileTitle;

  // The front end's view of the running job while it is shown, and what the
  // last transfer job reported besides its result.
  std::atomic<ProgressView*> progressWindow{nullptr};
  JobReport jobReport;

  // "Verify after transfer": every transfer job reads its bytes from the Amiga
  // a second time and compares them with the local file. Off at the start.
  bool verifyAfterTransfer = false;
  // What the image check and the verify pass of the last transfer job found.
  CheckReport checkReport;
};

// Tries COM1 to COM5 in turn and keeps the first that opens. Without one,
// `currentPortIndex` ends at 5 and `lastError` tells why the last one failed.
bool OpenFirstPort(ProgramState& state, OpenError* lastError = nullptr);

// The start of a run: the context takes the port and the Settings.
void LoadContext(ProgramState& state);

// Before every listing or job: port, cleared cancel flag, buffer, block length.
void PrepareContext(ProgramState& state);

}  // namespace mivo
