/*
 * Simulates a serial line in fake time. Bytes, error bits and hang-ups wait in a time-ordered
 * schedule, and Pump moves whatever is due into the input queue and error word. The calls that
 * look at the input pump first, and the waiting ones set the clock to the next arrival or to their
 * own time limit, so no real time passes.
 */
#include "tests/support/memory_line.h"

#include <algorithm>

namespace mivo::testing {

void MemoryLine::Deliver(const std::vector<uint8_t>& bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void MemoryLine::Deliver(const std::string& text) {
  Deliver(std::vector<uint8_t>(text.begin(), text.end()));
}

void MemoryLine::DeliverAfter(uint32_t ms, const std::vector<uint8_t>& bytes) {
  Schedule(ms, bytes, 0);
}

// Keeps the queue sorted by time. Only a strictly later entry is passed over for insertion, so
// arrivals set for the same moment come in the order they were scheduled.
void MemoryLine::Schedule(uint32_t ms, const std::vector<uint8_t>& bytes, uint32_t errors,
                          bool hangUp) {
  Arrival arrival{clock_.now() + ms, bytes, errors, hangUp};
  auto later = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const Arrival& other) {
    // The signed difference survives the wrap of the 32-bit clock: 5 against 0xFFFFFFF0 gives 21,
    // so 5 counts as later.
    return static_cast<int32_t>(other.at - arrival.at) > 0;
  });
  scheduled_.insert(later, std::move(arrival));
}

void MemoryLine::DeliverAfter(uint32_t ms, const std::string& text) {
  DeliverAfter(ms, std::vector<uint8_t>(text.begin(), text.end()));
}

void MemoryLine::HangUpAfter(uint32_t ms) {
  Schedule(ms, {}, 0, true);
  // Makes a hang-up after 0 ms take effect at once, not at the next call on the port.
  Pump();
}

bool MemoryLine::LineGone() {
  Pump();
  return gone_;
}

void MemoryLine::InjectErrors(uint32_t errors, uint32_t afterMs) {
  if (afterMs == 0) {
    errors_ |= errors;
  } else {
    Schedule(afterMs, {}, errors);
  }
}

size_t MemoryLine::Pending() const {
  size_t total = input_.size();
  for (const auto& arrival : scheduled_) total += arrival.bytes.size();
  return total;
}

void MemoryLine::Pump() {
  const uint32_t now = clock_.now();
  while (!scheduled_.empty() && static_cast<int32_t>(now - scheduled_.front().at) >= 0) {
    Arrival& due = scheduled_.front();
    if (due.hangUp) {
      gone_ = true;
      // This destroys the entry that `due` refers to, so nothing may use it afterwards.
      scheduled_.clear();  // what the far end would have sent later never comes
      return;
    }
    input_.insert(input_.end(), due.bytes.begin(), due.bytes.end());
    errors_ |= due.errors;
    scheduled_.pop_front();
  }
}

bool MemoryLine::NextArrival(uint32_t& at) const {
  if (scheduled_.empty()) return false;
  at = scheduled_.front().at;
  return true;
}

uint32_t MemoryLine::Take(uint8_t* dst, uint32_t count) {
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(input_.size()));
  std::copy_n(input_.begin(), n, dst);
  input_.erase(input_.begin(), input_.begin() + n);
  return n;
}

LineStatus MemoryLine::QueryStatus() {
  Pump();
  ++queries_;
  LineStatus status{errors_ | stickyErrors_, static_cast<uint32_t>(input_.size())};
  // Injected errors are reported once; the sticky ones come back with each query.
  errors_ = 0;
  return status;
}

uint32_t MemoryLine::QueuedBytes() {
  Pump();
  return static_cast<uint32_t>(input_.size());
}

void MemoryLine::PurgeInput() {
  Pump();
  // Bytes already due go too, because of the Pump above; those scheduled for later still arrive.
  input_.clear();
  ++inputPurges_;
}

uint32_t MemoryLine::Read(uint8_t* dst, uint32_t count) {
  Pump();
  uint32_t got = Take(dst, count);
  if (got == count || timeouts_.ReturnAtOnce()) return got;
  const ReadTimeouts t = timeouts_;
  const uint32_t start = clock_.now();
  uint32_t lastByteAt = start;
  const uint64_t total = t.TotalMs(count);
  const bool useInterval = t.intervalMs != 0 && t.intervalMs != ReadTimeouts::kNoWait;
  for (;;) {
    // The earliest moment at which the read ends without more bytes.
    bool bounded = false;
    uint64_t deadline = 0;  // relative to start
    if (total > 0) {
      bounded = true;
      deadline = total;
    }
    if (useInterval && got > 0) {
      // The gap must exceed the interval to end the read. With an interval of 10 and the last byte
      // at 5, the deadline is 16: a byte at 15 is still taken, one at 16 is not.
      const uint64_t gapEnd = uint64_t{lastByteAt - start} + t.intervalMs + 1;
      deadline = bounded ? std::min(deadline, gapEnd) : gapEnd;
      bounded = true;
    }
    uint32_t next = 0;
    const bool more = NextArrival(next);
    const uint64_t nextRel = more ? uint64_t{static_cast<uint32_t>(next - start)} : 0;
    if (!more || (bounded && nextRel >= deadline)) {
      if (gone_) return got;  // a gone line ends a read at once
      if (bounded) {
        clock_.Set(start + static_cast<uint32_t>(deadline));
      } else {
        // With neither a limit nor an arrival left the read could never end, so it returns what it
        // has and leaves a mark for the test.
        starved_ = true;
      }
      return got;
    }
    clock_.Set(next);
    Pump();
    const uint32_t n = Take(dst + got, count - got);
    // An arrival that carries only error bits brings no bytes and so does not restart the
    // interval.
    if (n > 0) {
      got += n;
      lastByteAt = clock_.now();
    }
    if (got == count) return got;
  }
}

uint32_t MemoryLine::Write(const uint8_t* src, uint32_t count) {
  Pump();
  if (gone_) return 0;
  written_.insert(written_.end(), src, src + count);
  // Runs inside the write, so an answer given through Deliver is queued before the caller gets
  // control back.
  if (responder_) responder_(*this, std::vector<uint8_t>(src, src + count));
  return count;
}

bool MemoryLine::SetBaudRate(uint32_t rate) {
  // Recorded before the refusal check, so the history holds refused attempts as well.
  rates_.push_back(rate);
  if (std::find(refused_.begin(), refused_.end(), rate) != refused_.end()) return false;
  rate_ = rate;
  return true;
}

void MemoryLine::WaitForInput(uint32_t queued, uint32_t ms) {
  if (idle_) idle_(*this);
  Pump();
  if (input_.size() > queued || ms == 0) return;
  uint32_t next = 0;
  // An arrival exactly at the end of the wait still counts: at time 100 with a wait of 5, one due
  // at 105 is delivered.
  if (NextArrival(next) && static_cast<uint32_t>(next - clock_.now()) <= ms) {
    clock_.Set(next);
    Pump();
  } else {
    clock_.Advance(ms);
  }
}

}  // namespace mivo::testing
