// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "framework/StringConverter.h"
#include "platform/text/AnsiCodePage.h"
#include "platform/text/Utf.h"

namespace {

// Builds a byte string from integer values so that bytes above 0x7F and embedded zeros can be
// written without escapes; each value is narrowed to char.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Tests change the global ANSI code page and the CP932 charset flag. The fixture records both when
// it is built, and TearDown puts them back so that no test sees another test's settings.
class StringConverterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::setAnsiCodePage(saved_);
    platform::setCp932Charset(savedCharset_);
  }
  StringConverter conv;
  platform::CodePage saved_ = platform::ansiCodePage();
  bool savedCharset_ = platform::cp932Charset();
};

// One conversion case: the code page to set, the input bytes, the expected return value and the
// expected output.
struct Case {
  const char* name;
  platform::CodePage page;
  std::string input;
  bool result;
  std::string expected;
};

TEST_F(StringConverterTest, ToUtf8DetectsTheEncoding) {
  const std::string sjis = bytes({0x83, 0x65, 0x83, 0x58, 0x83, 0x67});  // "テスト"
  const Case cases[] = {
      {"ascii with trailing zero kept", platform::CodePage::Cp1252, std::string("abcd\0", 5), true,
       std::string("abcd\0", 5)},
      {"utf-8 mark dropped", platform::CodePage::Cp1252, bytes({0xEF, 0xBB, 0xBF, 'a', 'b', 'c'}), true, "abc"},
      {"utf-8 kept as is", platform::CodePage::Cp1252, "\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"shift_jis under cp932", platform::CodePage::Cp932, sjis, true, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      {"cp1252 high bytes", platform::CodePage::Cp1252, bytes({'C', 0xE9, 0x80}), true, "C\xC3\xA9\xE2\x82\xAC"},
      // Not UTF-8 and not CP932 (0x80 lead byte): falls through to UTF-16 with a mark.
      {"utf-16 le fallback", platform::CodePage::Cp932, bytes({0xFF, 0xFE, 'A', 0, 0x80, 0}), true, "A\xC2\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The code page decides how bytes that are not UTF-8 are read, so it is set before each case.
    platform::setAnsiCodePage(c.page);
    // A call that fails without writing leaves exactly this text, which the cases expect as
    // "unchanged".
    std::string out = "unchanged";
    // The length is passed explicitly, so the first case's trailing zero counts as input and is
    // kept in the output.
    EXPECT_EQ(conv.toUtf8(out, c.input.data(), static_cast<int>(c.input.size())), c.result);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(StringConverterTest, Utf16WithMark) {
  // utf16BomToUtf8 needs the FF FE mark and an even length, and it stops at the first zero unit; a
  // refused input leaves the output as it was.
  const Case cases[] = {
      {"little endian", platform::CodePage::Cp1252, bytes({0xFF, 0xFE, 'A', 0, 'B', 0}), true, "AB"},
      {"stops at zero unit", platform::CodePage::Cp1252, bytes({0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}), true, "A"},
      {"odd length", platform::CodePage::Cp1252, bytes({0xFF, 0xFE, 'A'}), false, "unchanged"},
      {"no mark", platform::CodePage::Cp1252, bytes({'A', 0, 'B', 0}), false, "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "unchanged";
    EXPECT_EQ(conv.utf16BomToUtf8(out, c.input.data(), static_cast<int>(c.input.size())), c.result);
    EXPECT_EQ(out, c.expected);
  }
}

// The seven characters a CP932 system writes differently: kept as written
// unless the locale's charset is CP932, and then in their CP932 forms.
TEST_F(StringConverterTest, Utf16TextKeepsItsCharactersOutsideCp932) {
  const std::u16string seven = {0x2014, 0x301C, 0x2016, 0x2212, 0x00A2, 0x00A3, 0x00AC};
  const std::u16string cp932 = {0x2015, 0xFF5E, 0x2225, 0xFF0D, 0xFFE0, 0xFFE1, 0xFFE2};
  std::string le = bytes({0xFF, 0xFE});
  // The big-endian copy carries no mark, because utf16BeToUtf8 takes the units as they are.
  std::string be;
  for (char16_t u : seven) {
    // Each unit is split into its two bytes, low byte first for little endian and high byte first
    // for big endian: 0x2014 gives 14 20 and 20 14.
    le += bytes({u & 0xFF, u >> 8});
    be += bytes({u >> 8, u & 0xFF});
  }
  for (const bool onCp932 : {false, true}) {
    SCOPED_TRACE(onCp932 ? "cp932 charset" : "utf-8 charset");
    platform::setCp932Charset(onCp932);
    // The expectation is built from the units themselves: the seven as written when the flag is
    // off, and their counterparts when it is on.
    const std::string expected = platform::utf16ToUtf8(onCp932 ? cp932 : seven);
    std::string out;
    EXPECT_TRUE(conv.utf16BomToUtf8(out, le.data(), static_cast<int>(le.size())));
    EXPECT_EQ(out, expected);
    out.clear();
    EXPECT_TRUE(conv.utf16BeToUtf8(out, be.data(), static_cast<int>(be.size())));
    EXPECT_EQ(out, expected);
  }
  // UTF-8 text is never touched.
  platform::setCp932Charset(true);
  const std::string utf8 = platform::utf16ToUtf8(seven);
  std::string out;
  // Even with the CP932 charset on, toUtf8 returns valid UTF-8 input byte for byte.
  EXPECT_TRUE(conv.toUtf8(out, utf8.data(), static_cast<int>(utf8.size())));
  EXPECT_EQ(out, utf8);
}

TEST_F(StringConverterTest, Utf16BigEndianWithoutMarkKeepsAMarkCharacter) {
  platform::setCp932Charset(true);
  std::string out;
  const std::string in = bytes({0xFE, 0xFF, 0x00, 'A', 0x22, 0x12});  // U+FEFF 'A' U+2212
  EXPECT_TRUE(conv.utf16BeToUtf8(out, in.data(), static_cast<int>(in.size())));
  EXPECT_EQ(out,
            "\xEF\xBB\xBF"
            "A\xEF\xBC\x8D");  // U+2212 becomes U+FF0D
  // Three bytes is an odd length, so the call is refused.
  EXPECT_FALSE(conv.utf16BeToUtf8(out, in.data(), 3));
}

// Each entry point refuses a null pointer and a zero or negative length, and convertReserved
// refuses even a valid one-byte input; none of them writes to the output.
TEST_F(StringConverterTest, RefusesNullOrEmptyInputAndLeavesOutput) {
  std::string out = "keep";
  EXPECT_FALSE(conv.toUtf8(out, nullptr, 4));
  EXPECT_FALSE(conv.ansiToUtf8(out, "x", 0));
  EXPECT_FALSE(conv.utf8ToAnsi(out, "x", -1));
  EXPECT_FALSE(conv.convertReserved(out, "x", 1));
  EXPECT_EQ(out, "keep");
}

// The bytes are copied in full, the embedded zero included, even though the call reports false.
TEST_F(StringConverterTest, CopyBytesStoresButReturnsFalse) {
  std::string out;
  EXPECT_FALSE(conv.copyBytes(out, "a\0b", 3));
  EXPECT_EQ(out, std::string("a\0b", 3));
}

TEST_F(StringConverterTest, AnsiRoundTripInBothCodePages) {
  platform::setAnsiCodePage(platform::CodePage::Cp932);
  std::string ansi;
  // The 12-byte input is a 3-byte mark followed by 9 bytes. The mark is dropped, and the rest
  // becomes the same 6 bytes as the Shift_JIS string in the first test.
  EXPECT_TRUE(conv.utf8ToAnsi(ansi, "\xEF\xBB\xBF\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 12));
  EXPECT_EQ(ansi, bytes({0x83, 0x65, 0x83, 0x58, 0x83, 0x67}));
  std::string back;
  EXPECT_TRUE(conv.ansiToUtf8(back, ansi.data(), static_cast<int>(ansi.size())));
  // The conversion back yields the 9 bytes without a mark.
  EXPECT_EQ(back, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");

  platform::setAnsiCodePage(platform::CodePage::Cp1252);
  EXPECT_TRUE(conv.utf8ToAnsi(ansi, "\xE2\x82\xAC\xE3\x83\x86", 6));  // euro sign, katakana
  // The first character maps to byte 0x80; the second has no CP1252 byte and becomes '?', and the
  // call still succeeds.
  EXPECT_EQ(ansi, bytes({0x80, '?'}));
}

TEST_F(StringConverterTest, FixJisCharactersReplacesTheSevenForms) {
  const std::u16string in = {0x2014, 0x301C, 0x2016, 0x2212, 0x00A2, 0x00A3, 0x00AC, u'A'};
  std::u16string out;
  // Each of the seven units is replaced by the unit at the same position in the second list, and
  // other units such as 'A' pass through; the test compares the returned string.
  EXPECT_EQ(conv.fixJisCharacters(out, in),
            (std::u16string{0x2015, 0xFF5E, 0x2225, 0xFF0D, 0xFFE0, 0xFFE1, 0xFFE2, u'A'}));
}

// The shared instance reports the language code "ja".
TEST_F(StringConverterTest, SharedInstanceSpeaksJapanese) { EXPECT_EQ(StringConverter::shared().language(), "ja"); }

}  // namespace
