// The link's operations on the port. A null port stands for "no port open": writes
// and reads then move nothing, as they would on a closed handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "serial/serial_port.h"

namespace mivo {

// The one scratch buffer of every link operation.
inline constexpr size_t kTransferBufferSize = 4096;

void SetBaudRate(SerialPort* port, uint32_t rate);
// 0 when no port is open.
uint32_t GetBaudRate(SerialPort* port);

// True once the line status reads clean; false after 33 non-clean queries in a row.
bool WaitLineClear(SerialPort* port);

uint32_t PortWrite(SerialPort* port, const uint8_t* bytes, uint32_t count);
uint32_t PortRead(SerialPort* port, uint8_t* buffer, uint32_t count);
// Reads up to `count` of the bytes the driver said are queued, without waiting
// for more: another reader of the device (a modem manager, a second program run
// as root) may have taken them since, and a read that waits for the full count
// would then wait for ever, deaf to a cancel. The port's time-outs are kept.
uint32_t ReadQueued(SerialPort* port, uint8_t* buffer, uint32_t count);

// Reads four bytes and stores them as a big-endian value, first byte most
// significant; bytes that did not arrive count as 0. Gives the count read.
uint32_t ReadBigEndian32(SerialPort* port, uint32_t& value);
uint32_t BigEndian32(const uint8_t bytes[4]);
void PutBigEndian32(uint32_t value, uint8_t bytes[4]);

// Discards whatever the input queue holds, reading it into `buffer`
// (kTransferBufferSize bytes) in pieces; errors pending are cleared.
void DrainInput(SerialPort* port, uint8_t* buffer);

// Pauses `ms` on the port's clock, or on the system clock without a port.
void PortWait(SerialPort* port, uint32_t ms);

// A read that never waits longer than the peer stays silent: it takes bytes as
// they come and gives up once nothing has arrived for `stallMs`, or at once when
// `cancel` becomes non-zero or the line is gone (once what came before it is
// read). Once a byte has come, `gapMs` (when not 0) takes the place of
// `stallMs`: for a peer that sends the rest in one go.
// With `cancelGraceMs` (when not 0) a cancel does not cut off an answer that
// is due: the peer has until that long after the read began for its first
// byte, and then completes under `gapMs`; a read already that old, or one
// that stalls, ends as cancelled. So a word sent on the cancel never lands
// where the peer waits for the rest of an exchange it has begun.
enum class ReadEnd { kComplete, kStalled, kCancelled, kLineGone };
struct ReadLimits {
  uint32_t stallMs = 0;
  const std::atomic<uint8_t>* cancel = nullptr;
  uint32_t gapMs = 0;
  uint32_t cancelGraceMs = 0;
};
struct BoundedRead {
  uint32_t count = 0;
  ReadEnd end = ReadEnd::kComplete;
};
BoundedRead ReadBounded(SerialPort* port, uint8_t* dst, uint32_t count, const ReadLimits& limits);

}  // namespace mivo
