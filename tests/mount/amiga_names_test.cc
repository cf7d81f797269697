// The names a folder of the mount shows: converted between the Amiga's
// Latin-1 and the PC's UTF-8, and none with a control character.
#include "mount/amiga_names.h"

#include <gtest/gtest.h>

namespace mivo::mount {
namespace {

struct Conversion {
  const char* latin1;
  const char* utf8;
};

class NameConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(NameConversion, GoesBothWays) {
  const Conversion& c = GetParam();
  EXPECT_EQ(Latin1ToUtf8(c.latin1), std::optional<std::string>(c.utf8));
  EXPECT_EQ(Utf8ToLatin1(c.utf8), std::optional<std::string>(c.latin1));
}

INSTANTIATE_TEST_SUITE_P(Names, NameConversion,
                         ::testing::Values(Conversion{"ReadMe", "ReadMe"},
                                           Conversion{"Caf\xE9", "Caf\xC3\xA9"},
                                           Conversion{"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
                                           Conversion{"My File.info", "My File.info"},
                                           Conversion{"", ""}));

TEST(NameConversion, ControlCharactersAreNotConverted) {
  for (const char* latin1 : {"a\x01", "\x1F", "b\x7F", "\x80x", "\x9F"}) {
    EXPECT_FALSE(Latin1ToUtf8(latin1)) << latin1;
  }
}

TEST(NameConversion, WhatLatin1CannotHoldIsNotConverted) {
  for (const char* utf8 : {"\xE2\x82\xAC",  // the euro sign, beyond U+00FF
                           "\xC4\x80",      // U+0100
                           "\xC0\x80",      // an overlong NUL
                           "\xC3",          // cut short
                           "\xA9",          // a lone continuation byte
                           "\xC3\x28",      // a lead byte without its continuation
                           "a\x01",         // a control character
                           "\xC2\x85"}) {   // a C1 control character
    EXPECT_FALSE(Utf8ToLatin1(utf8)) << utf8;
  }
}

TEST(SafeEntryNames, OnlyNamesOfTheFolderItselfAreShown) {
  for (const char* name : {"", ".", "..", "a/b", "/", "DH0:x", ":"}) {
    EXPECT_FALSE(IsSafeEntryName(name)) << name;
  }
  EXPECT_FALSE(IsSafeEntryName(std::string("a\0b", 3)));
  for (const char* name : {"...", ".info", "a b", "x..y", "Caf\xE9"}) {
    EXPECT_TRUE(IsSafeEntryName(name)) << name;
  }
}

}  // namespace
}  // namespace mivo::mount
