// The end of a listing on the in-memory line with its fake clock, for answers
// the fuzzer schedules: pieces after chosen pauses, repeated into floods and
// trickles, line errors, a cancel, a clock near its wrap. Checks what the
// reading promises: it ends; within the time bound, after at most the bytes
// bound and the rows bound; exactly one wait after the last byte when it ends
// quietly, with nothing left unread; with the row "The listing did not end"
// last exactly when it says so; and with the rows of the bytes it read, as if
// they had come in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_texts.h"
#include "browser/listing_parsers.h"
#include "browser/listings.h"
#include "link/status_list.h"
#include "serial/serial_ops.h"
#include "tests/support/memory_line.h"

namespace {

// Names the promise broken, so that a finding says which.
#define Check(condition) \
  ((condition) ? (void)0 : (std::fprintf(stderr, "broken: %s\n", #condition), std::abort()))

// The fuzzer's bytes, read from the front; zeros once they run out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Number(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
    return value;
  }
  std::string Text(size_t count) {
    std::string text;
    while (count-- > 0 && !empty()) text += static_cast<char>(Byte());
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The rows as the status list gets them, checked as they come.
class Rows final : public mivo::StatusList {
 public:
  void Reset() override { rows.clear(); }
  void Insert(int row, const std::string& text) override {
    Check(row == static_cast<int>(rows.size()));  // a listing only appends
    rows.push_back(text);
  }
  void Delete(int) override { Check(false); }
  int Count() const override { return static_cast<int>(rows.size()); }
  std::string Text(int row) const override { return rows[static_cast<size_t>(row)]; }
  int Selected() const override { return -1; }
  void Diagnostic(const std::string&) override {}
  std::vector<std::string> rows;
};

std::unique_ptr<mivo::ListingParser> MakeParser(int kind, mivo::ListingParser::EntrySink sink) {
  switch (kind) {
    case 0:
      return std::make_unique<mivo::VolumeListParser>(std::move(sink));
    case 1:
      return std::make_unique<mivo::DirectoryListParser>(std::move(sink));
    default:
      return std::make_unique<mivo::ShortDirectoryListParser>(std::move(sink));
  }
}

// Caps that keep one run short: the schedule's arrivals and bytes.
constexpr size_t kMostArrivals = 2048;
constexpr size_t kMostBytes = mivo::kListingByteLimit + 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int kind = in.Byte() % 3;
  const uint32_t waitMs = 1 + in.Number(2) % 3000;
  const uint32_t blockLength = 1 + in.Number(2) % mivo::kTransferBufferSize;
  const uint32_t clockStart = in.Number(4);
  const uint8_t flags = in.Byte();
  const uint32_t cancelAfterMs = (flags & 1) ? in.Number(2) * 4 : 0;

  mivo::testing::MemoryLine line(clockStart);
  Rows rows;
  std::vector<uint8_t> buffer(mivo::kTransferBufferSize);
  mivo::TransferContext context;
  context.port = &line;
  context.buffer = buffer.data();
  context.blockLength = blockLength;
  context.waitTimeMs = waitMs;
  context.statusList = &rows;

  // The schedule: each piece after a pause, some repeated many times (without
  // a pause: one long arrival; with one: a trickle).
  std::string answer;              // every byte scheduled, in the order of arrival
  std::vector<uint32_t> arrivals;  // when each piece with bytes arrives
  uint32_t at = 0;
  size_t pieces = 0;
  // Floods past the bytes bound only with reads of some size: a megabyte a
  // byte at a time would make one run take seconds.
  const size_t mostBytes = blockLength >= 256 ? kMostBytes : kMostBytes / 16;
  while (!in.empty() && pieces < kMostArrivals && answer.size() < mostBytes) {
    const uint32_t pause = in.Number(2) % (2 * waitMs + 2);
    const uint8_t repeat = in.Byte();
    const uint8_t length = in.Byte();
    const std::string text = in.Text(length);
    const bool error = (repeat & 0x80) != 0;
    const size_t times = (1 + (repeat & 0x1F)) * ((repeat & 0x60) == 0x60 ? 1024 : 1);
    if (pause == 0 || text.empty()) {
      at += pause;
      std::string joined;
      for (size_t i = 0; i < times && answer.size() + joined.size() < mostBytes; ++i)
        joined += text;
      if (error) line.InjectErrors(mivo::kLineFrame, at);
      if (!joined.empty()) {
        line.DeliverAfter(at, joined);
        answer += joined;
        arrivals.push_back(at);
      }
      ++pieces;
    } else {
      for (size_t i = 0; i < times && pieces < kMostArrivals && answer.size() < mostBytes; ++i) {
        at += pause;
        if (error) line.InjectErrors(mivo::kLineOverrun, at);
        line.DeliverAfter(at, text);
        answer += text;
        arrivals.push_back(at);
        ++pieces;
      }
    }
  }
  bool cancelled = false;
  if (cancelAfterMs != 0) {
    line.OnIdle([&](mivo::testing::MemoryLine& l) {
      if (!cancelled && l.fakeClock().now() - clockStart >= cancelAfterMs) {
        cancelled = true;
        context.cancelRequested = 1;
      }
    });
  }

  int entries = 0;
  auto parser = MakeParser(kind, [&](int row, const mivo::ListEntry& entry) {
    Check(row == entries++ && entry.name.size() <= mivo::kListingEntryMax);
    rows.InsertEntry(row, entry);
  });
  const mivo::Outcome result = mivo::ReceiveListing(context, *parser);
  const uint32_t spent = line.fakeClock().now() - clockStart;
  const size_t read = answer.size() - line.Pending();

  Check(result == mivo::Outcome::kComplete || result == mivo::Outcome::kOverLimit);
  Check(spent <= mivo::kListingTimeLimitMs);
  Check(read <= mivo::kListingByteLimit);
  Check(entries <= mivo::kListingRowLimit);
  const bool errorRow = !rows.rows.empty() && static_cast<int>(rows.rows.size()) == entries + 1;
  Check(errorRow == (result == mivo::Outcome::kOverLimit));
  Check(static_cast<int>(rows.rows.size()) == entries + (errorRow ? 1 : 0));
  if (errorRow) Check(rows.rows.back() == mivo::texts::kListingDidNotEnd);
  if (result == mivo::Outcome::kOverLimit) {
    // One of the bounds was reached, and something more was on its way.
    Check(spent == mivo::kListingTimeLimitMs || read == mivo::kListingByteLimit ||
          parser->overflowed());
  }
  if (result == mivo::Outcome::kComplete && !cancelled) {
    // Quiet: one wait after the last byte that came (or the start), nothing unread.
    uint32_t last = 0;
    for (const uint32_t arrival : arrivals) {
      if (arrival <= spent && arrival > last) last = arrival;
    }
    Check(spent == last + waitMs);
    Check(line.Arrived() == 0);
  }

  // The rows of the bytes read, had they come in one piece (a 0 among them
  // ends an entry, never a read, so the pieces change nothing).
  std::vector<std::string> whole;
  auto reference = MakeParser(kind, [&whole](int, const mivo::ListEntry& entry) {
    whole.push_back(mivo::EntryRowText(entry));
  });
  reference->Feed(reinterpret_cast<const uint8_t*>(answer.data()), read);
  Check(whole == std::vector<std::string>(rows.rows.begin(), rows.rows.begin() + entries));
  return 0;
}
