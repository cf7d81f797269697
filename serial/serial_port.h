// The serial port as the link uses it. Backends: POSIX termios, Win32, TCP;
// tests add an in-memory scripted line.
#pragma once

#include <atomic>
#include <cstdint>

#include "serial/clock.h"
#include "serial/line_status.h"
#include "serial/read_timeouts.h"

namespace mivo {

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // The error word since the last query (cleared by this one) and the queued count.
  virtual LineStatus QueryStatus() = 0;
  // The queued count alone; leaves the error word for the next QueryStatus.
  virtual uint32_t QueuedBytes() = 0;
  // Discard received bytes not yet read / bytes written but not yet sent.
  virtual void PurgeInput() = 0;
  virtual void PurgeOutput() = 0;
  // Returns when every byte written so far has been transmitted, when a
  // watched cancel is set, or once nothing has gone out for the stall time.
  virtual void DrainOutput() = 0;

  // Reads under the current read time-outs; gives the number of bytes read.
  virtual uint32_t Read(uint8_t* dst, uint32_t count) = 0;
  // Writes the whole count unless the device fails; gives the number written.
  virtual uint32_t Write(const uint8_t* src, uint32_t count) = 0;

  // Any rate, standard or not; false when the device refuses it or would
  // round it to another (the old rate stays).
  virtual bool SetBaudRate(uint32_t rate) = 0;
  // The rate really set on the device.
  virtual uint32_t GetBaudRate() = 0;

  virtual void SetReadTimeouts(const ReadTimeouts& timeouts) = 0;
  virtual ReadTimeouts GetReadTimeouts() = 0;

  // Idles until more than `queued` bytes wait or `ms` have passed, whichever is
  // first; may return early, but never spins: on a device that hung up it
  // idles all the same. Polling loops call it instead of spinning. A backend
  // holds a bounded number of received bytes (a few times the largest block):
  // with that many waiting it takes no more from the device until the link reads.
  virtual void WaitForInput(uint32_t queued, uint32_t ms) = 0;
  // Idles until at least `wanted` bytes wait or `ms` have passed; may return
  // early. The rest of a block is awaited this way: a backend that can wait for
  // a count does not wake for every piece of it.
  virtual void WaitForQueued(uint32_t wanted, uint32_t ms) {
    const uint32_t queued = QueuedBytes();
    if (queued < wanted) WaitForInput(queued, ms);
  }

  // True once the device has gone away: a USB adapter pulled out, a
  // pseudo-terminal whose far end closed, a TCP connection closed. Nothing
  // more will come and nothing written arrives; bytes that came before may
  // still be queued. Backends note it when a wait or a read meets it, so a
  // wait that returns at once tells the truth here. A line that cannot go
  // away (a cable in memory) never says so.
  virtual bool LineGone() { return false; }

  // The clock behind this port's time-outs and the link's pauses on it.
  virtual Clock& clock() = 0;

  // The cancel flag of the operation on the port (the program's one, for the
  // whole run): a write or a drain that waits for a far end that takes no
  // bytes gives up within a slice once it is set, instead of at the stall.
  void WatchCancel(const std::atomic<uint8_t>* flag) { cancel_ = flag; }

 protected:
  bool CancelWatched() const { return cancel_ && cancel_->load() != 0; }

 private:
  const std::atomic<uint8_t>* cancel_ = nullptr;
};

}  // namespace mivo
