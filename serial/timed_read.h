// One read of `count` bytes under the port's ReadTimeouts, for the backends
// that have to build the time-outs themselves from "what is there now" and
// "wait until something may be there" (POSIX termios, a TCP socket).
#pragma once

#include <cstdint>

#include "serial/clock.h"
#include "serial/read_timeouts.h"

namespace mivo {

class TimedReadSource {
 public:
  virtual ~TimedReadSource() = default;
  // Moves up to `count` bytes that are there now into `dst`; never waits.
  virtual uint32_t ReadNow(uint8_t* dst, uint32_t count) = 0;
  // Idles until more may be there or `ms` have passed; may return early.
  virtual void AwaitInput(uint32_t ms) = 0;
  // Nothing more will come: the device went away or failed.
  virtual bool Ended() = 0;
};

// Reads as the time-outs say (see ReadTimeouts); gives the count read. A wait
// never lasts longer than a short look, so a line that ends meanwhile ends
// the read within one.
uint32_t ReadWithTimeouts(TimedReadSource& source, Clock& clock, const ReadTimeouts& timeouts,
                          uint8_t* dst, uint32_t count);

}  // namespace mivo
