#include "link/block_sender.h"

#include <algorithm>

#include "link/block_texts.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// The unit of the track row: one floppy track.
constexpr uint32_t kTrackBytes = 11264;

using Stop = TransferStop;

// How an answer other than "OKOK" or "NONO" ends the send.
Stop Refusal(Answer answer) {
  switch (answer) {
    case Answer::kSilent:
      return Stop::kStalled;
    case Answer::kCancelled:
      return Stop::kCancelled;
    case Answer::kLineGone:
      return Stop::kLineGone;
    default:
      return Stop::kOutOfTurn;
  }
}

}  // namespace

Outcome SendBlocks(TransferContext& context, TransferOutcome* outcome, uint32_t stallMs) {
  TransferContext& c = context;
  uint32_t sent = 0;
  bool pending = false;
  uint32_t n = 0;
  uint8_t checksum[4] = {0, 0, 0, 0};
  // "NONO"s for the pending block, after its bytes or its checksum: a line
  // too noisy for any block to pass ends the send as the receiver ends, not
  // never.
  uint32_t refusals = 0;
  uint32_t resends = 0;  // every "NONO" of the send
  Stop stop = Stop::kNone;
  std::string failureRow;  // the row of a kFailed end

  if (c.port) c.port->DrainOutput();
  ReportProgress(c.statusList, 0, c.totalBytes);
  if (c.cancelRequested != 0) {
    stop = Stop::kCancelled;
  } else if (!c.port) {
    stop = Stop::kStalled;
  }

  while (stop == Stop::kNone) {
    const LineStatus status = c.port->QueryStatus();
    const LineClass line = ClassifyErrors(status.errors);
    if (line == LineClass::kLineError) c.port->QueryStatus();
    if (line == LineClass::kClean) {
      if (c.port->LineGone()) {
        stop = Stop::kLineGone;
        break;
      }
      if (!pending) {
        // Never more than the Amiga expects, even from a file that has grown since.
        const uint32_t want = std::min(c.blockLength, c.totalBytes - sent);
        n = PortRead(c.file, c.buffer, want);
        if (n != want) {
          stop = Stop::kFailed;
          failureRow = fmt::format(texts::kFileEndedEarly, sent, c.totalBytes);
          break;
        }
        PutBigEndian32(ByteSum(c.buffer, n), checksum);
        pending = true;
      }
      c.port->DrainOutput();
      PortWrite(c.port, c.buffer, n);
      Answer answer = ReadAnswer(c, stallMs);
      if (answer == Answer::kSilent && c.totalBytes == 0) {
        // An empty file goes as one empty block; an Amiga that owes nothing
        // for it need not answer, and the file is sent all the same.
        stop = Stop::kComplete;
        break;
      }
      if (answer == Answer::kOkok) {
        PortWrite(c.port, checksum, 4);
        answer = ReadAnswer(c, stallMs);
        if (answer == Answer::kOkok) {
          pending = false;
          refusals = 0;
          sent += n;
          ReplaceRow(c.statusList, 1, fmt::format(texts::kSent, sent, c.totalBytes));
          ReportProgress(c.statusList, sent, c.totalBytes);
          if (c.diskMode == 1) {
            ReplaceRow(c.statusList, 2, fmt::format(texts::kTracks, sent / kTrackBytes));
          }
          if (sent >= c.totalBytes) stop = Stop::kComplete;
        }
      }
      if (answer == Answer::kNono) ++resends;
      if (answer == Answer::kNono && ++refusals >= c.maxErrors) {
        stop = Stop::kFailed;
        failureRow = fmt::format(texts::kSendErrorLimit, refusals, sent, c.totalBytes);
      }
      if (answer != Answer::kOkok && answer != Answer::kNono) stop = Refusal(answer);
    }
    if (stop == Stop::kNone && c.cancelRequested != 0) stop = Stop::kCancelled;
  }

  TransferOutcome ended{EndTransfer(c, kSending, stop, sent, failureRow), sent, resends};
  if (ended.end == Outcome::kComplete && c.diskMode == 1)
    ReplaceRow(c.statusList, 2, texts::kDiskDone);
  if (outcome) *outcome = ended;
  return ended.end;
}

}  // namespace mivo
