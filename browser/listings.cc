#include "browser/listings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "browser/browser_texts.h"
#include "link/block_texts.h"
#include "link/command_words.h"
#include "link/link_texts.h"
#include "names/amiga_names.h"
#include "serial/serial_ops.h"

namespace mivo {
namespace {

// Inserts each entry into the status list as the parser finds it.
ListingParser::EntrySink RowsOf(TransferContext& context) {
  StatusList* list = context.statusList;
  return [list](int row, const ListEntry& entry) {
    if (list) list->InsertEntry(row, entry);
  };
}

// Sends the command word (and for "DCMD" the path with its NUL) and waits for
// the acknowledgements: kComplete when both are "OKOK", kFailed when one does
// not come at all, kRefused for any other answer.
Outcome Request(TransferContext& context, const char* word, bool withPath) {
  if (context.statusList) context.statusList->Reset();
  SerialPort* port = context.port;
  if (!port) return Outcome::kRefused;
  // A path the companion's buffer cannot hold never goes out (the callers
  // refuse it first, with their own words).
  if (withPath && !FitsAmigaPath(context.localName ? context.localName : "")) {
    return Outcome::kRefused;
  }
  port->DrainOutput();
  SendCommandWord(port, word);
  bool silent = false;
  if (!WaitForOkok(port, &context.cancelRequested, &silent)) {
    return silent ? Outcome::kFailed : Outcome::kRefused;
  }
  if (withPath) {
    const char* path = context.localName ? context.localName : "";
    PortWrite(port, reinterpret_cast<const uint8_t*>(path),
              static_cast<uint32_t>(std::strlen(path) + 1));
    if (!WaitForOkok(port, &context.cancelRequested, &silent)) {
      return silent ? Outcome::kFailed : Outcome::kRefused;
    }
  }
  port->QueryStatus();  // errors from before the answer are not the answer's
  return Outcome::kComplete;
}

template <typename Parser>
Outcome List(TransferContext& context, const char* word, bool withPath) {
  if (const Outcome asked = Request(context, word, withPath); asked != Outcome::kComplete) {
    return asked;
  }
  Parser parser(RowsOf(context));
  return ReceiveListing(context, parser);
}

enum class AnswerEnd { kQuiet, kCancelled, kDidNotEnd, kLineGone };

// While the answer flows, the next read waits for this many bytes, but never
// longer than this after the last read: one wake-up takes several bytes
// instead of one, and a row shows at most that much later.
constexpr uint32_t kGatherBytes = 16;
constexpr uint32_t kGatherMs = 20;

// Takes the answer's bytes as they come and hands each read to the parser.
// The line is looked at again at once after a read, and otherwise idles until
// a byte comes (a few, while the answer flows), at most a slice at a time.
AnswerEnd ReadAnswer(TransferContext& context, ListingParser& parser) {
  SerialPort* port = context.port;
  std::array<uint8_t, kTransferBufferSize> scratch{};
  uint8_t* buffer = context.buffer ? context.buffer : scratch.data();
  // A read never exceeds the transfer buffer, and always takes something.
  const uint32_t pieceMax =
      std::clamp<uint32_t>(context.blockLength, 1, static_cast<uint32_t>(kTransferBufferSize));
  Clock& clock = port->clock();
  const uint32_t start = clock.NowMs();
  // The quiet time counts from the last look that found new bytes queued (or
  // from the start, for the first byte); bytes held back by a line error count
  // as come all the same.
  uint32_t lastByteAt = start;
  uint32_t lastQueued = 0;
  uint32_t received = 0;
  uint32_t lastReadAt = start;
  bool drained = false;      // the last read took every byte queued
  bool gathered = false;     // the last wait let bytes gather: read them now
  bool lookedAgain = false;  // an error at the end of the quiet time was looked past once
  for (;;) {
    if (context.cancelRequested.load() != 0) return AnswerEnd::kCancelled;
    if (port->LineGone() && port->QueuedBytes() == 0) return AnswerEnd::kLineGone;
    const uint32_t elapsed = ElapsedMs(start, clock.NowMs());
    if (elapsed >= kListingTimeLimitMs) return AnswerEnd::kDidNotEnd;
    const LineStatus status = port->QueryStatus();
    const uint32_t now = clock.NowMs();
    if (status.queued > lastQueued) lastByteAt = now;
    lastQueued = status.queued;
    const uint32_t sinceRead = ElapsedMs(lastReadAt, now);
    const uint32_t silent = ElapsedMs(lastByteAt, now);
    const bool flowing = received > 0 && sinceRead < kGatherMs;
    // After a line error the query has cleared it; the bytes are read at the next look.
    if (status.queued > 0 && status.errors == 0) {
      if (received >= kListingByteLimit) return AnswerEnd::kDidNotEnd;
      // Only new bytes gather, never a backlog, and never past the quiet time.
      if (flowing && drained && !gathered && status.queued < kGatherBytes) {
        gathered = true;
        port->WaitForQueued(kGatherBytes,
                            std::min({kGatherMs - sinceRead,
                                      context.waitTimeMs - std::min(silent, context.waitTimeMs),
                                      kListingTimeLimitMs - elapsed}));
        continue;
      }
      const uint32_t want = std::min({status.queued, pieceMax, kListingByteLimit - received});
      const uint32_t got = PortRead(port, buffer, want);
      if (got > 0) {
        received += got;
        lastQueued = status.queued - std::min(status.queued, got);
        lastReadAt = now;
        drained = got >= status.queued;
        gathered = false;
        parser.Feed(buffer, got);
        if (parser.overflowed()) return AnswerEnd::kDidNotEnd;
        continue;
      }
    }
    if (silent >= context.waitTimeMs) {
      // An error reported at the very end of the quiet time has been cleared
      // by that look: one more look reads the bytes it held back, unless the
      // line keeps failing.
      if (status.errors != 0 && status.queued > 0 && !lookedAgain) {
        lookedAgain = true;
        continue;
      }
      return AnswerEnd::kQuiet;
    }
    if (status.errors == 0) lookedAgain = false;
    const uint32_t slice =
        std::min({kListingSliceMs, context.waitTimeMs - silent, kListingTimeLimitMs - elapsed});
    if (flowing && status.queued == 0) {
      port->WaitForQueued(kGatherBytes, std::min(slice, kGatherMs - sinceRead));
    } else {
      port->WaitForInput(status.queued, slice);
    }
  }
}

}  // namespace

Outcome ReceiveListing(TransferContext& context, ListingParser& parser) {
  if (!context.port) return Outcome::kComplete;
  StatusList* list = context.statusList;
  switch (ReadAnswer(context, parser)) {
    case AnswerEnd::kDidNotEnd:
      if (list) list->Insert(list->Count(), texts::kListingDidNotEnd);
      return Outcome::kOverLimit;
    case AnswerEnd::kLineGone:
      if (list) list->Insert(list->Count(), texts::kLineGone);
      return Outcome::kLineGone;
    default:
      return Outcome::kComplete;
  }
}

Outcome ListVolumes(TransferContext& context) {
  return List<VolumeListParser>(context, words::kDinf, false);
}

Outcome ListDirectory(TransferContext& context) {
  return List<DirectoryListParser>(context, words::kDcmd, true);
}

Outcome ListVolumesWith(TransferContext& context, ListingParser& parser) {
  if (const Outcome asked = Request(context, words::kDinf, false); asked != Outcome::kComplete) {
    return asked;
  }
  return ReceiveListing(context, parser);
}

Outcome ListDirectoryWith(TransferContext& context, ListingParser& parser) {
  if (const Outcome asked = Request(context, words::kDcmd, true); asked != Outcome::kComplete) {
    return asked;
  }
  return ReceiveListing(context, parser);
}

Outcome ListDirectoryShort(TransferContext& context) {
  return List<ShortDirectoryListParser>(context, words::kDdir, false);
}

}  // namespace mivo
