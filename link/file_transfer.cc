#include "link/file_transfer.h"

#include <fmt/format.h>

#include <cstring>

#include "link/block_receiver.h"
#include "link/block_sender.h"
#include "link/block_texts.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "names/amiga_names.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

void SendName(TransferContext& c, const char* word) {
  if (c.port) c.port->DrainOutput();
  SendCommandWord(c.port, word);
  if (c.port) c.port->QueryStatus();  // clears what is pending; not looked at
  const char* name = c.remoteName ? c.remoteName : "";
  PortWrite(c.port, reinterpret_cast<const uint8_t*>(name),
            static_cast<uint32_t>(std::strlen(name) + 1));
}

Outcome Report(TransferOutcome* outcome, Outcome end) {
  if (outcome) *outcome = TransferOutcome{end, 0};
  return end;
}

// The front ends refuse a longer path as it is typed or built; the link
// itself never puts one on the line, where it would overrun the companion.
bool PathFits(TransferContext& c, TransferOutcome* outcome) {
  if (FitsAmigaPath(c.remoteName ? c.remoteName : "")) return true;
  ReplaceRow(c.statusList, 1, texts::kAmigaPathTooLongRow);
  Report(outcome, Outcome::kFailed);
  return false;
}

// The end of a name or size exchange that did not get its "OKOK".
Outcome HandshakeFailed(TransferContext& c, const TransferDirection& way, Answer answer,
                        TransferOutcome* outcome) {
  TransferStop stop = TransferStop::kRefused;
  switch (answer) {
    case Answer::kCancelled:
      stop = TransferStop::kCancelled;
      break;
    case Answer::kSilent:
      stop = TransferStop::kStalled;
      break;
    case Answer::kLineGone:
      stop = TransferStop::kLineGone;
      break;
    default:
      break;
  }
  return Report(outcome, EndTransfer(c, way, stop, 0));
}

}  // namespace

Outcome SendFile(TransferContext& context, TransferOutcome* outcome, uint32_t stallMs) {
  TransferContext& c = context;
  const int64_t size = c.file ? c.file->Size() : -1;
  if (size < 0 || static_cast<uint64_t>(size) > kLargestFileSize) {
    // Refused before "SFIL": the size would not fit its four bytes.
    ReplaceRow(c.statusList, 1,
               size < 0 ? fmt::format(texts::kFileEndedEarly, 0, 0) : texts::kFileTooLarge);
    return Report(outcome, Outcome::kFailed);
  }
  c.totalBytes = static_cast<uint32_t>(size);
  if (!PathFits(c, outcome)) return Outcome::kFailed;
  if (c.cancelRequested != 0) {
    // Nothing has gone out yet, so there is nothing to abort on the line.
    if (c.statusList) c.statusList->Insert(1, fmt::format(texts::kSendAbort, 0, c.totalBytes));
    return Report(outcome, Outcome::kCancelled);
  }
  SendName(c, words::kSfil);
  Answer answer = ReadAnswer(c, stallMs);
  if (answer != Answer::kOkok) return HandshakeFailed(c, kSending, answer, outcome);
  uint8_t sizeBytes[4];
  PutBigEndian32(c.totalBytes, sizeBytes);
  PortWrite(c.port, sizeBytes, 4);
  answer = ReadAnswer(c, stallMs);
  if (answer != Answer::kOkok) return HandshakeFailed(c, kSending, answer, outcome);
  return SendBlocks(c, outcome, stallMs);
}

Outcome ReceiveFile(TransferContext& context, TransferOutcome* outcome, uint32_t stallMs) {
  TransferContext& c = context;
  c.totalBytes = 0;
  c.diskMode = 0;
  if (!PathFits(c, outcome)) return Outcome::kFailed;
  if (c.cancelRequested != 0) {
    if (c.statusList) c.statusList->Insert(1, fmt::format(texts::kReceiveCancel, 0, 0));
    return Report(outcome, Outcome::kCancelled);
  }
  SendName(c, words::kRfil);
  const Answer answer = ReadAnswer(c, stallMs);
  if (answer != Answer::kOkok) return HandshakeFailed(c, kReceiving, answer, outcome);
  WaitLineClear(c.port);
  if (c.port) c.port->DrainOutput();
  uint8_t sizeBytes[4] = {0, 0, 0, 0};
  const BoundedRead read = ReadBounded(c.port, sizeBytes, 4, {stallMs, &c.cancelRequested});
  if (read.end == ReadEnd::kCancelled)
    return HandshakeFailed(c, kReceiving, Answer::kCancelled, outcome);
  if (read.end == ReadEnd::kLineGone)
    return HandshakeFailed(c, kReceiving, Answer::kLineGone, outcome);
  // A size that stopped part-way cannot be trusted: the Amiga has stopped answering.
  if (read.count != 4) return HandshakeFailed(c, kReceiving, Answer::kSilent, outcome);
  c.totalBytes = BigEndian32(sizeBytes);
  c.diskMode = 0;
  return ReceiveBlocks(c, outcome, stallMs);
}

}  // namespace mivo
