#include "mount/entry_parser.h"

namespace mivo::mount {

bool EntryParser::Take(uint8_t byte) {
  if (field_.Take(byte)) return true;
  if (byte == 0) return false;
  if (byte != '\n') {
    if (name_.size() < kLongestEntryName) {
      name_ += static_cast<char>(byte);
    } else {
      overlong_ = true;
    }
    return true;
  }
  const size_t end = name_.find_last_not_of(' ');
  name_.erase(end == std::string::npos ? 0 : end + 1);
  if (!overlong_ && sink_) sink_(RawEntry{name_, field_.bytes[0] == 0});
  name_.clear();
  overlong_ = false;
  field_ = EntryField{};
  return true;
}

}  // namespace mivo::mount
