// The Amiga's names between Latin-1 and the PC's UTF-8 and UTF-16: the round
// trips, what has no Amiga form (named in the refusal), the case rule of
// AmigaDOS and the longest path the link sends.
#include "names/amiga_names.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo {
namespace {

struct RoundTrip {
  const char* latin1;
  const char* utf8;
  const wchar_t* wide;
};

class NameRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(NameRoundTrip, GoesBothWaysInUtf8AndInUtf16) {
  const RoundTrip& c = GetParam();
  EXPECT_EQ(AmigaToUtf8(c.latin1), c.utf8);
  EXPECT_EQ(Utf8ToAmiga(c.utf8), std::optional<std::string>(c.latin1));
  EXPECT_EQ(AmigaToWide(c.latin1), c.wide);
  EXPECT_EQ(WideToAmiga(c.wide), std::optional<std::string>(c.latin1));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameRoundTrip,
    ::testing::Values(
        RoundTrip{"ReadMe", "ReadMe", L"ReadMe"},
        RoundTrip{"R\xE9sum\xE9.txt", "R\xC3\xA9sum\xC3\xA9.txt", L"R\u00E9sum\u00E9.txt"},
        RoundTrip{"Caf\xE9.txt", "Caf\xC3\xA9.txt", L"Caf\u00E9.txt"},
        RoundTrip{"\xA0\xFF", "\xC2\xA0\xC3\xBF", L"\u00A0\u00FF"},
        RoundTrip{"DH0:Work/My File.info", "DH0:Work/My File.info", L"DH0:Work/My File.info"},
        RoundTrip{"", "", L""}));

TEST(AmigaToPc, EveryByteIsShownAsTheCharacterOfItsCode) {
  // Control bytes too: what a view does with them is its own affair.
  EXPECT_EQ(AmigaToUtf8(std::string("a\x01\x7F\x85", 4)), "a\x01\x7F\xC2\x85");
  EXPECT_EQ(AmigaToUtf8(std::string("\0", 1)), std::string("\0", 1));
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_TRUE(IsUtf8(AmigaToUtf8(all)));
}

struct Refused {
  const char* utf8;
  NameRefusal::Kind kind;
  char32_t character;
  const char* message;  // a part of the message
};

class PcNameRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(PcNameRefused, IsNamedInTheRefusal) {
  const Refused& c = GetParam();
  NameRefusal why;
  EXPECT_FALSE(Utf8ToAmiga(c.utf8, &why));
  EXPECT_EQ(why.kind, c.kind);
  EXPECT_EQ(why.character, c.character);
  EXPECT_NE(RefusalText(why).find(c.message), std::string::npos) << RefusalText(why);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PcNameRefused,
    ::testing::Values(
        Refused{"5\xE2\x82\xAC.txt", NameRefusal::Kind::kBeyondLatin1, 0x20AC,
                "\"\xE2\x82\xAC\" (U+20AC)"},
        Refused{"\xC4\x80", NameRefusal::Kind::kBeyondLatin1, 0x100, "U+0100"},
        Refused{"\xF0\x9F\x98\x80", NameRefusal::Kind::kBeyondLatin1, 0x1F600, "U+1F600"},
        Refused{"a\x01", NameRefusal::Kind::kControl, 0x01, "U+0001"},
        Refused{"\xC2\x85", NameRefusal::Kind::kControl, 0x85, "U+0085"},
        Refused{"b\x7F", NameRefusal::Kind::kControl, 0x7F, "U+007F"},
        Refused{"\xC0\x80", NameRefusal::Kind::kNotUtf8, 0xC0, "0xC0"},   // an overlong NUL
        Refused{"Caf\xE9", NameRefusal::Kind::kNotUtf8, 0xE9, "0xE9"},    // Latin-1 already
        Refused{"\xC3", NameRefusal::Kind::kNotUtf8, 0xC3, "not UTF-8"},  // cut short
        Refused{"\xA9", NameRefusal::Kind::kNotUtf8, 0xA9, "not UTF-8"},  // a lone continuation
        Refused{"\xED\xA0\x80", NameRefusal::Kind::kNotUtf8, 0xED, "not UTF-8"}));  // a surrogate

TEST(PcNameRefused, WideNamesAreRefusedLikeUtf8) {
  NameRefusal why;
  EXPECT_FALSE(WideToAmiga(L"5\u20AC", &why));
  EXPECT_EQ(why.kind, NameRefusal::Kind::kBeyondLatin1);
  EXPECT_EQ(why.character, 0x20ACu);
  EXPECT_FALSE(WideToAmiga(L"\U0001F600", &why));
  EXPECT_EQ(why.character, 0x1F600u);
  EXPECT_FALSE(WideToAmiga(L"a\tb", &why));
  EXPECT_EQ(why.kind, NameRefusal::Kind::kControl);
  std::wstring lone(1, static_cast<wchar_t>(0xD800));
  EXPECT_FALSE(WideToAmiga(lone, &why));
  EXPECT_EQ(why.kind, NameRefusal::Kind::kNotUtf16);
}

TEST(AmigaPathLimit, CountsTheLatin1BytesThatGoOut) {
  // 255 characters of "é" are 510 bytes of UTF-8 and fit; one more does not.
  std::string utf8;
  for (size_t i = 0; i < kAmigaPathMax; ++i) utf8 += "\xC3\xA9";
  const auto fits = Utf8ToAmigaPath(utf8);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), kAmigaPathMax);
  NameRefusal why;
  EXPECT_FALSE(Utf8ToAmigaPath(utf8 + "a", &why));
  EXPECT_EQ(why.kind, NameRefusal::Kind::kTooLong);
  EXPECT_EQ(why.length, kAmigaPathMax + 1);
  EXPECT_NE(RefusalText(why).find("at most 255 characters; this one has 256"), std::string::npos);
  EXPECT_TRUE(FitsAmigaPath(std::string(kAmigaPathMax, 'a')));
  EXPECT_FALSE(FitsAmigaPath("DH0:" + std::string(10000, 'a'), &why));
  EXPECT_EQ(why.length, 10004u);
  // A character the Amiga cannot hold is named before the length is looked at.
  EXPECT_FALSE(Utf8ToAmigaPath(std::string(300, 'a') + "\xE2\x82\xAC", &why));
  EXPECT_EQ(why.kind, NameRefusal::Kind::kBeyondLatin1);
}

TEST(AmigaCase, NamesMatchRegardlessOfCaseAccentedLettersToo) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Pair& p : {Pair{"ReadMe", "README", true}, Pair{"caf\xE9", "CAF\xC9", true},
                        Pair{"\xFE", "\xDE", true}, Pair{"\xE0\xFE", "\xC0\xDE", true},
                        // Neither the division nor the multiplication sign is a letter.
                        Pair{"\xF7", "\xD7", false},
                        // The German sharp s and y with diaeresis have no capital in Latin-1.
                        Pair{"\xDF", "\xFF", false}, Pair{"ReadMe", "ReadMe2", false},
                        Pair{"a", "b", false}, Pair{"[", "{", false}}) {
    EXPECT_EQ(SameAmigaName(p.a, p.b), p.same) << p.a << " " << p.b;
  }
  EXPECT_EQ(FoldAmigaCase("dh0:Work/\xE9t\xE9"), "DH0:WORK/\xC9T\xC9");
}

TEST(Utf8Check, TellsWellFormedTextFromOtherBytes) {
  for (const char* good : {"", "abc", "R\xC3\xA9sum\xC3\xA9", "\xE2\x82\xAC", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(IsUtf8(good)) << good;
  }
  for (const char* bad : {"Caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3"}) {
    EXPECT_FALSE(IsUtf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace mivo
