// The one record handed to every operation of the link.
#pragma once

#include <atomic>
#include <cstdint>

#include "files/local_file.h"
#include "link/outcome.h"
#include "link/status_list.h"
#include "serial/serial_port.h"

namespace mivo {

// Owns nothing: it points at the port, buffers and names that outlive every operation.
// Everything is zero until the program fills it.
struct TransferContext {
  uint32_t totalBytes = 0;
  uint32_t blockLength = 0;
  SerialPort* port = nullptr;
  LocalFile* file = nullptr;
  const char* localName = nullptr;   // local path; for a directory listing, the Amiga path
  const char* remoteName = nullptr;  // Amiga path of a file transfer
  uint8_t* buffer = nullptr;         // the transfer buffer, kTransferBufferSize bytes
  StatusList* statusList = nullptr;
  std::atomic<uint8_t> cancelRequested{0};  // set by another thread to stop an operation
  Outcome result = Outcome::kNotRun;        // how the last job ended
  uint32_t newBaudRate = 0;
  uint32_t waitTimeMs = 0;
  uint32_t maxErrors = 0;
  uint8_t diskMode = 0;
};

}  // namespace mivo
