#include "browser/listings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// Inserts each entry into the status list as the parser finds it.
ListingParser::EntrySink RowsOf(TransferContext& context) {
  StatusList* list = context.statusList;
  return [list](int row, const std::string& entry) {
    if (list) list->Insert(row, entry);
  };
}

// Sends the command word (and for "DCMD" the path with its NUL) and waits for
// the acknowledgements; false when one of them is not "OKOK".
bool Request(TransferContext& context, const char* word, bool withPath) {
  if (context.statusList) context.statusList->Reset();
  SerialPort* port = context.port;
  if (!port) return false;
  port->DrainOutput();
  SendCommandWord(port, word);
  if (!WaitForOkok(port, &context.cancelRequested)) return false;
  if (withPath) {
    const char* path = context.localName ? context.localName : "";
    PortWrite(port, reinterpret_cast<const uint8_t*>(path),
              static_cast<uint32_t>(std::strlen(path) + 1));
    if (!WaitForOkok(port, &context.cancelRequested)) return false;
  }
  port->QueryStatus();  // errors from before the answer are not the answer's
  return true;
}

template <typename Parser>
int List(TransferContext& context, const char* word, bool withPath) {
  if (!Request(context, word, withPath)) return -1;
  Parser parser(RowsOf(context));
  ReceiveListing(context, parser);
  return 1;
}

}  // namespace

void ReceiveListing(TransferContext& context, ListingParser& parser) {
  SerialPort* port = context.port;
  if (!port) return;
  std::array<uint8_t, kTransferBufferSize> scratch{};
  uint8_t* buffer = context.buffer ? context.buffer : scratch.data();
  // A read never exceeds the transfer buffer, and always takes something.
  const uint32_t pieceMax =
      std::clamp<uint32_t>(context.blockLength, 1, static_cast<uint32_t>(kTransferBufferSize));
  uint32_t noted = 0;
  while (context.cancelRequested.load() == 0) {
    PortWait(port, context.waitTimeMs);
    const LineStatus status = port->QueryStatus();
    if (status.errors != 0) continue;  // the query has cleared them; look again later
    if (status.queued == 0) return;
    if (status.queued > noted) {
      noted = status.queued;  // still arriving
      continue;
    }
    noted = 0;
    const uint32_t got = PortRead(port, buffer, std::min(status.queued, pieceMax));
    parser.Feed(buffer, got);
  }
}

int ListVolumes(TransferContext& context) {
  return List<VolumeListParser>(context, words::kDinf, false);
}

int ListDirectory(TransferContext& context) {
  return List<DirectoryListParser>(context, words::kDcmd, true);
}

int ListDirectoryWith(TransferContext& context, ListingParser& parser) {
  if (!Request(context, words::kDcmd, true)) return -1;
  ReceiveListing(context, parser);
  return 1;
}

int ListDirectoryShort(TransferContext& context) {
  return List<ShortDirectoryListParser>(context, words::kDdir, false);
}

}  // namespace mivo
