// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/text/AnsiCodePage.h"
#include "platform/text/Utf.h"

namespace {

// The refused inputs are an overlong two-byte form of '/', a surrogate written out in UTF-8, a
// code point above U+10FFFF, a three-byte sequence cut to two, and a continuation byte with no
// lead byte.
TEST(Utf8Decoding, AcceptsValidAndRefusesMalformed) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u16string expected;
  };
  const Case cases[] = {
      {"ascii with zero", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
      {"two and three bytes", "\xC3\xA9\xE3\x83\x86", true, u"\u00E9\u30C6"},
      {"four bytes to a pair", "\xF0\x9F\x8E\xB5", true, u"\U0001F3B5"},
      {"overlong slash", "\xC0\xAF", false, u""},
      {"encoded surrogate", "\xED\xA0\x80", false, u""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, u""},
      {"cut off", "\xE3\x83", false, u""},
      {"stray continuation", "\x80", false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // out starts as "x". A refused input must leave it untouched, and a valid one must replace it,
    // not append to it.
    std::u16string out = u"x";
    EXPECT_EQ(platform::utf8ToUtf16(c.bytes.data(), c.bytes.size(), out), c.valid);
    EXPECT_EQ(out, c.valid ? c.expected : u"x");
  }
}

TEST(Utf16Encoding, PairsAndLoneSurrogates) {
  // 0xD83C 0xDFB5 is a valid pair and becomes the four bytes F0 9F 8E B5. The lone low surrogate
  // 0xDC00 becomes EF BF BD, the UTF-8 of U+FFFD.
  const std::u16string text = {u'A', 0xD83C, 0xDFB5, 0xDC00, u'B'};
  EXPECT_EQ(platform::utf16ToUtf8(text),
            "A\xF0\x9F\x8E\xB5\xEF\xBF\xBD"
            "B");
}

TEST(AnsiCodePage, ChosenFromTheLocaleName) {
  // The language part alone decides: "ja" picks Cp932 whatever the charset, and every other name
  // here, including "C", gives Cp1252.
  EXPECT_EQ(platform::codePageForLocale("ja_JP.UTF-8"), platform::CodePage::Cp932);
  EXPECT_EQ(platform::codePageForLocale("ja"), platform::CodePage::Cp932);
  EXPECT_EQ(platform::codePageForLocale("en_US.UTF-8"), platform::CodePage::Cp1252);
  EXPECT_EQ(platform::codePageForLocale("C"), platform::CodePage::Cp1252);
}

TEST(AnsiCodePage, Cp932CharsetOnlyForJapaneseShiftJisLocales) {
  // Charset names match without regard to case, and an "@" modifier after the charset does not
  // stop the match.
  for (const char* name : {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.Shift_JIS", "ja_JP.CP932", "ja_JP.cp932@x"}) {
    EXPECT_TRUE(platform::localeUsesCp932Charset(name)) << name;
  }
  // A Japanese locale without a Shift JIS charset fails, and so does a Shift JIS charset in a
  // non-Japanese locale.
  for (const char* name : {"ja_JP.UTF-8", "ja_JP", "ja", "en_US.SJIS", "C", ""}) {
    EXPECT_FALSE(platform::localeUsesCp932Charset(name)) << name;
  }
}

TEST(AnsiCodePage, Cp932IsStrictAndWindowsFlavoured) {
  std::u16string out;
  // 0x81 0x60 is the wave dash as Windows maps it (U+FF5E).
  ASSERT_TRUE(platform::ansiToUtf16(platform::CodePage::Cp932, "\x81\x60", 2, out));
  EXPECT_EQ(out, u"\uFF5E");
  // A lead byte with no trail byte makes the whole conversion fail.
  EXPECT_FALSE(platform::ansiToUtf16(platform::CodePage::Cp932, "\x83", 1, out));  // lead byte alone
  // U+30C6 becomes the pair 0x83 0x65. U+1F3B5 has no Cp932 form and becomes '?', and the text
  // after it is still converted.
  EXPECT_EQ(platform::utf16ToAnsi(platform::CodePage::Cp932, u"\u30C6\U0001F3B5x"), "\x83\x65?x");
}

TEST(AnsiCodePage, Cp1252MapsEveryByte) {
  std::string all;
  // Bytes 1 to 255; byte b lands at out[b − 1]. Zero is left out.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string out;
  ASSERT_TRUE(platform::ansiToUtf16(platform::CodePage::Cp1252, all.data(), all.size(), out));
  EXPECT_EQ(out[0x80 - 1], u'\u20AC');
  // Byte 0x81 maps to U+0081, so every byte has a mapping and the round trip below can be exact.
  EXPECT_EQ(out[0x81 - 1], u'\u0081');
  EXPECT_EQ(out[0xE9 - 1], u'\u00E9');
  EXPECT_EQ(platform::utf16ToAnsi(platform::CodePage::Cp1252, out), all);  // and back
}

}  // namespace
