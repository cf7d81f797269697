#include "dialogs/edit_field.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace mivo {
namespace {

struct FieldCase {
  std::string text;
  size_t maxCharacters;
  int32_t value;
};

TEST(ReadEditFieldNumber, ReadsTheLeadingNumberOfTheField) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const FieldCase cases[] = {
      {"200", 7, 200},
      {"-4", 7, -4},
      {"+16", 7, 16},
      {"  \t 8192", 15, 8192},  // leading blanks skipped
      {"12abc", 7, 12},         // digits up to the first other character
      {"", 7, 0},               // no digits give 0
      {"abc", 7, 0},
      {"-", 7, 0},
      {"- 4", 7, 0},  // the sign must touch the digits
      {"0x10", 7, 0},
      {"4 8", 7, 4},
      {"1234567890", 7, 1234567},  // only the first characters count
      {"      42", 7, 4},          // blanks count among them
      {"-123456789", 7, -123456},
      {"000000000012", 15, 12},
      {"2147483647", 15, kMax},
      {"-2147483648", 15, kMin},
      {"4294967300", 15, kMax},  // beyond 32 bits: the limit, not a wrapped 4
      {"-99999999999999", 15, kMin},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(ReadEditFieldNumber(c.text, c.maxCharacters), c.value)
        << '"' << c.text << "\" / " << c.maxCharacters;
  }
}

}  // namespace
}  // namespace mivo
