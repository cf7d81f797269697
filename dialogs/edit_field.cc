/*
 * Turns a field's text into a 32-bit number in one pass over blanks, sign and digits, saturating
 * where it would overflow.
 */
#include "dialogs/edit_field.h"

#include <algorithm>
#include <limits>

namespace mivo {

int32_t ReadEditFieldNumber(std::string_view text, size_t maxCharacters) {
  // Blanks and the sign use up the limit too: with 7, "-1234567" reads as -123456.
  text = text.substr(0, maxCharacters);
  size_t at = 0;
  auto isBlank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (at < text.size() && isBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  // One more than the magnitude of the lowest int32_t, so a capped value, 2147483649, is out of
  // range with either sign, and ten times it still fits in 64 bits.
  constexpr int64_t kBeyond = int64_t{std::numeric_limits<int32_t>::max()} + 2;
  int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = std::min(magnitude * 10 + (text[at] - '0'), kBeyond);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace mivo
