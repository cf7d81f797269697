#include "mount/entry_parser.h"

#include <cctype>

namespace mivo::mount {

bool EntryParser::Take(uint8_t byte) {
  if (field_.Take(byte)) return true;
  if (byte == 0) ended_ = true;  // the name ends here, the line at its "\n"
  if (ended_ && byte != '\n') return true;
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
  ended_ = false;
  field_ = EntryField{};
  return true;
}

std::optional<uint64_t> VolumeSize(const std::string& rest) {
  size_t at = rest.find_first_not_of(" \t");
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(rest[at]))) {
    return std::nullopt;
  }
  uint64_t number = 0;
  for (; at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])); ++at) {
    if (number > UINT64_MAX / 10 - 1) return std::nullopt;  // no volume is that large
    number = number * 10 + static_cast<uint64_t>(rest[at] - '0');
  }
  const char unit = at < rest.size() ? static_cast<char>(std::toupper(rest[at])) : ' ';
  const int shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
  // "880K" gives 880 << 10 = 901120 and "880" gives 880, but "880X" gives nothing.
  if (shift == 0 && std::isalnum(static_cast<unsigned char>(unit))) return std::nullopt;
  // Checked before shifting, as bits pushed out at the top would leave a wrong, smaller size.
  if (number > (UINT64_MAX >> shift)) return std::nullopt;
  return number << shift;
}

void VolumeParser::EndLine() {
  if (!inName_ && !out_.empty()) out_.back().bytes = VolumeSize(rest_);
  name_.clear();
  rest_.clear();
  inName_ = true;
  skip_ = false;
  overlong_ = false;
  ended_ = false;
}

bool VolumeParser::Take(uint8_t byte) {
  if (byte == 0) ended_ = true;  // the rest of the line is dropped
  if (ended_ && byte != '\n') return true;
  if (byte == '\n') {
    EndLine();
    return true;
  }
  if (!inName_) {
    if (rest_.size() < kLongestEntryName) rest_ += static_cast<char>(byte);
    return true;
  }
  if (skip_) return true;
  if (byte == ' ') {
    skip_ = true;  // a line that begins with a space, or a first word without ':'
    return true;
  }
  if (byte == ':') {
    // A ':' with nothing before it names nothing; what follows is collected as usual.
    if (name_.empty()) return true;
    if (!overlong_) out_.push_back({name_, std::nullopt});
    inName_ = false;
    return true;
  }
  if (name_.size() < kLongestEntryName) {
    name_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
  return true;
}

}  // namespace mivo::mount
