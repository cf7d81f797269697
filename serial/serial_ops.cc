/*
 * Wraps the raw port calls so that callers need not check for a null port, and builds the link's
 * reads on top of them. ReadQueued is the base of both DrainInput and ReadBounded: it swaps the
 * port's read time-outs for the no-wait form, reads, and puts them back. ReadBounded therefore
 * does its waiting outside the read, in short slices between which it looks at the cancel flag,
 * the line and the silence so far. PortRead, and ReadBigEndian32 through it, run under whatever
 * time-outs the port currently has.
 */
#include "serial/serial_ops.h"

#include <algorithm>

namespace mivo {
namespace {

// How long a bounded read idles between looks: the port wakes as soon as a
// byte comes, so this only bounds how long a cancel waits to be felt.
constexpr uint32_t kBoundedReadSliceMs = 100;

}  // namespace

void SetBaudRate(SerialPort* port, uint32_t rate) {
  if (port) port->SetBaudRate(rate);
}

uint32_t GetBaudRate(SerialPort* port) { return port ? port->GetBaudRate() : 0; }

bool WaitLineClear(SerialPort* port) {
  if (!port) return false;
  // Each query clears the error word, so a later one reports only errors that came since.
  for (int query = 0; query < 33; ++query) {
    if (port->QueryStatus().errors == 0) return true;
  }
  return false;
}

uint32_t PortWrite(SerialPort* port, const uint8_t* bytes, uint32_t count) {
  return port ? port->Write(bytes, count) : 0;
}

uint32_t PortRead(SerialPort* port, uint8_t* buffer, uint32_t count) {
  return port ? port->Read(buffer, count) : 0;
}

uint32_t ReadQueued(SerialPort* port, uint8_t* buffer, uint32_t count) {
  if (!port || count == 0) return 0;
  const ReadTimeouts kept = port->GetReadTimeouts();
  port->SetReadTimeouts(ReadTimeouts{ReadTimeouts::kNoWait, 0, 0});
  const uint32_t got = port->Read(buffer, count);
  port->SetReadTimeouts(kept);
  return got;
}

uint32_t BigEndian32(const uint8_t bytes[4]) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. Bytes 00 00 03 F3 give 1011.
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
         uint32_t{bytes[3]};
}

void PutBigEndian32(uint32_t value, uint8_t bytes[4]) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

uint32_t ReadBigEndian32(SerialPort* port, uint32_t& value) {
  // The zeros fill in for a short read: if only 12 34 arrive, the value is 0x12340000 and the
  // result is 2.
  uint8_t bytes[4] = {0, 0, 0, 0};
  const uint32_t got = PortRead(port, bytes, 4);
  value = BigEndian32(bytes);
  return got;
}

void DrainInput(SerialPort* port, uint8_t* buffer) {
  if (!port) return;
  LineStatus status = port->QueryStatus();
  if (status.errors != 0) status = port->QueryStatus();
  // Input beyond one buffer is read in further pieces; only what was queued at
  // the look is read, so the drain never waits for the peer.
  uint32_t left = status.queued;
  // With 10000 bytes queued the pieces are 4096, 4096 and 1808. A read that gives nothing ends the
  // loop, as the bytes counted may be gone.
  while (left > 0) {
    const uint32_t piece = std::min<uint32_t>(left, kTransferBufferSize);
    const uint32_t got = ReadQueued(port, buffer, piece);
    if (got == 0) break;
    left -= std::min(left, got);
  }
}

void PortWait(SerialPort* port, uint32_t ms) { BusyWait(port ? port->clock() : SystemClock(), ms); }

BoundedRead ReadBounded(SerialPort* port, uint8_t* dst, uint32_t count, const ReadLimits& limits) {
  BoundedRead result;
  if (!port) {
    result.end = count == 0 ? ReadEnd::kComplete : ReadEnd::kStalled;
    return result;
  }
  Clock& clock = port->clock();
  const uint32_t startedAt = clock.NowMs();
  uint32_t lastByteAt = startedAt;
  while (result.count < count) {
    const uint32_t queued = port->QueuedBytes();
    if (queued > 0) {
      // Only what is queued is asked for, so the read returns at once.
      const uint32_t got =
          ReadQueued(port, dst + result.count, std::min(queued, count - result.count));
      if (got > 0) {
        result.count += got;
        lastByteAt = clock.NowMs();
        continue;
      }
    }
    const bool cancelled = limits.cancel && limits.cancel->load() != 0;
    // With a grace of 500, a cancel at 100 ms lets the loop run on; if no byte has come by 500 ms
    // it ends here, while a first byte at 300 ms leaves the end to completion, a lost line or
    // silence.
    if (cancelled &&
        (limits.cancelGraceMs == 0 ||
         (result.count == 0 && ElapsedMs(startedAt, clock.NowMs()) >= limits.cancelGraceMs))) {
      result.end = ReadEnd::kCancelled;
      return result;
    }
    if (port->LineGone()) {
      result.end = ReadEnd::kLineGone;
      return result;
    }
    const uint32_t limit = result.count > 0 && limits.gapMs != 0 ? limits.gapMs : limits.stallMs;
    const uint32_t silent = ElapsedMs(lastByteAt, clock.NowMs());
    if (silent >= limit) {
      result.end = cancelled ? ReadEnd::kCancelled : ReadEnd::kStalled;
      return result;
    }
    // Never 0, because silent is below limit here. With a limit of 50 and 30 ms of silence the
    // wait is 20 ms.
    const uint32_t slice = std::min(kBoundedReadSliceMs, limit - silent);
    if (result.count > 0) {
      port->WaitForQueued(count - result.count, slice);
    } else {
      port->WaitForInput(queued, slice);
    }
  }
  return result;
}

}  // namespace mivo
