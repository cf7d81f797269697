// The Amiga's end of the cable, as the simulated companion sees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo::sim {

class PeerLink {
 public:
  virtual ~PeerLink() = default;
  // Reads up to `count` bytes, waiting at most `timeoutMs` for the first one.
  // Gives the count read: 0 after the time-out or once the link is stopping.
  virtual size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) = 0;
  // Writes every byte unless the link is stopping; false then.
  virtual bool Write(const uint8_t* src, size_t count) = 0;
  // The rate the PC's end of the line is set to, or 0 when it cannot be seen.
  virtual uint32_t PcBaudRate() = 0;
  // Bytes sent that the PC's end has not read yet, or -1 when that cannot be
  // seen. A stream is paced by it (see WritePaced).
  virtual int32_t PcQueued() { return -1; }
  virtual bool Stopping() const = 0;
  // Ends the connection to the PC: a socket closes, a pseudo-terminal goes
  // away as a pulled-out adapter would; elsewhere nothing happens.
  virtual void HangUp() {}
  // Gives bytes already read back to the next reads: the PC's next words that
  // came right behind its "ABRT". Dropped where the link cannot hold them.
  virtual void PutBack(const uint8_t* /*src*/, size_t /*count*/) {}
};

}  // namespace mivo::sim
