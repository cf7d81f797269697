// The received bytes a backend has taken from its device or socket and the
// link has not read yet, held up to a bound. A backend that is full leaves the
// rest where it is (the driver's queue, the socket, whose window then closes),
// so a peer that never stops sending cannot make the program grow.
#pragma once

#include <cstdint>
#include <memory>

namespace mivo {

// A few times the largest read of the link (the 4,096-byte transfer buffer).
inline constexpr uint32_t kInputBufferBytes = 4 * 4096;

class InputBuffer {
 public:
  uint32_t size() const { return end_ - at_; }
  uint32_t room() const { return kInputBufferBytes - size(); }
  bool full() const { return room() == 0; }

  // Where up to room() bytes may be written, to be kept with Added().
  uint8_t* Space();
  void Added(uint32_t count);
  // Moves up to `count` of the oldest bytes into `dst`; gives how many.
  uint32_t Take(uint8_t* dst, uint32_t count);
  void Clear();

 private:
  std::unique_ptr<uint8_t[]> storage_;  // kInputBufferBytes, once a byte has come
  uint32_t at_ = 0;                     // storage_[at_, end_) are the bytes not taken yet
  uint32_t end_ = 0;
};

}  // namespace mivo
