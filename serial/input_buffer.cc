/*
 * Keeps the unread bytes in one linear block: Space() slides them to the front so that room() is
 * contiguous behind them, the caller writes there, and Added() then counts what was written.
 */
#include "serial/input_buffer.h"

#include <algorithm>
#include <cstring>

namespace mivo {

uint8_t* InputBuffer::Space() {
  if (!storage_) storage_ = std::make_unique<uint8_t[]>(kInputBufferBytes);
  if (at_ > 0) {
    // The ranges may overlap: with at_ 4 and end_ 10, six bytes move down by four.
    std::memmove(storage_.get(), storage_.get() + at_, size());
    end_ -= at_;
    at_ = 0;
  }
  return storage_.get() + end_;
}

void InputBuffer::Added(uint32_t count) { end_ += std::min(count, room()); }

uint32_t InputBuffer::Take(uint8_t* dst, uint32_t count) {
  const uint32_t n = std::min(count, size());
  if (n == 0) return 0;
  std::memcpy(dst, storage_.get() + at_, n);
  at_ += n;
  if (at_ == end_) Clear();
  return n;
}

void InputBuffer::Clear() { at_ = end_ = 0; }

}  // namespace mivo
