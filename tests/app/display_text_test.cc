// The one conversion of the rows' and the title's bytes for the views.
#include "app/display_text.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(DisplayText, Utf8StaysAndAnythingElseIsLatin1) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"DH0:Work/readme [FILE]", "DH0:Work/readme [FILE]"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},            // UTF-8, a local file name
      {"caf\xE9 [FILE]", "caf\xC3\xA9 [FILE]"},  // Latin-1, an Amiga name
      {"Gr\xFC\xDF"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"\xFF", "\xC3\xBF"},
      {"\xC0\x80", "\xC3\x80\xC2\x80"},              // an overlong form is no UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // nor a surrogate
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},              // nor a character cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace mivo
