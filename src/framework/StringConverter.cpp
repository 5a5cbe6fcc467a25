// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/StringConverter.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/text/Utf.h"

namespace {

// Cuts a string at its first NUL; one without a NUL is returned whole.
std::string upToFirstZero(const std::string& s) {
  const auto zero = s.find('\0');
  return zero == std::string::npos ? s : s.substr(0, zero);
}

std::u16string upToFirstZero(const std::u16string& s) {
  const auto zero = s.find(u'\0');
  return zero == std::u16string::npos ? s : s.substr(0, zero);
}

// Needs at least three bytes, so shorter input never counts as having a mark.
bool hasUtf8Bom(const char* in, int len) {
  return len >= 3 && static_cast<unsigned char>(in[0]) == 0xEF && static_cast<unsigned char>(in[1]) == 0xBB &&
         static_cast<unsigned char>(in[2]) == 0xBF;
}

// Pairs bytes into code units; an odd last byte is dropped. Bytes 0x30 0x00 give 0x0030 as
// little-endian and 0x3000 as big-endian.
std::u16string unitsFrom(const char* in, int len, bool bigEndian) {
  std::u16string units(static_cast<size_t>(len / 2), u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(in[2 * i]);
    const auto b = static_cast<unsigned char>(in[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return units;
}

// Text reaches the user as written, except on a CP932 system, where the
// Windows forms of seven characters are what its fonts and input expect.
std::u16string cp932Forms(IStringConverter& converter, const std::u16string& units) {
  // On other systems the units pass through unchanged.
  if (!platform::cp932Charset()) return units;
  std::u16string fixed;
  converter.fixJisCharacters(fixed, units);
  return fixed;
}

}  // namespace

// A function-local static is built once, on first use, even with several threads calling.
StringConverter& StringConverter::shared() {
  static StringConverter instance = [] {
    StringConverter c;
    c.setLanguage("ja");
    return c;
  }();
  return instance;
}

// A null code is stored as an empty language.
void StringConverter::setLanguage(const char* code) { language_ = code != nullptr ? code : ""; }

// Never converts and leaves out untouched.
bool StringConverter::convertReserved(std::string&, const char*, int) { return false; }

// Tries valid UTF-8 first, then the system code page, then UTF-16 with a byte order mark.
bool StringConverter::toUtf8(std::string& out, const char* in, int len) {
  if (in == nullptr || len < 1) return false;
  std::u16string units;
  if (platform::utf8ToUtf16(in, static_cast<size_t>(len), units) && !units.empty()) {
    const int skip = (len > 2 && hasUtf8Bom(in, len)) ? 3 : 0;
    // Valid UTF-8 is copied byte for byte, without its byte order mark.
    out.assign(in + skip, static_cast<size_t>(len - skip));
    return true;
  }
  if (platform::ansiToUtf16(platform::ansiCodePage(), in, static_cast<size_t>(len), units) && !units.empty()) {
    return ansiToUtf8(out, in, len);
  }
  return utf16BomToUtf8(out, in, len);
}

bool StringConverter::copyBytes(std::string& out, const char* in, int len) {
  if (in == nullptr || len < 1) return false;
  out.assign(in, static_cast<size_t>(len));
  return false;
}

bool StringConverter::ansiToUtf8(std::string& out, const char* in, int len) {
  if (in == nullptr || len < 1) return false;
  std::u16string units;
  // A failed conversion gives an empty result but still returns true.
  if (!platform::ansiToUtf16(platform::ansiCodePage(), in, static_cast<size_t>(len), units)) units.clear();
  out = upToFirstZero(platform::utf16ToUtf8(units));
  return true;
}

bool StringConverter::utf16BomToUtf8(std::string& out, const char* in, int len) {
  if (in == nullptr || len < 1) return false;
  // Only even-length input opening with a byte order mark is accepted: FE FF means big-endian and
  // FF FE little-endian.
  if (len % 2 != 0 || len < 2) return false;
  const auto b0 = static_cast<unsigned char>(in[0]);
  const auto b1 = static_cast<unsigned char>(in[1]);
  bool bigEndian = false;
  if (b0 == 0xFE && b1 == 0xFF) {
    bigEndian = true;
  } else if (!(b0 == 0xFF && b1 == 0xFE)) {
    return false;
  }
  // The mark itself is decoded as a unit too, which becomes EF BB BF in UTF-8 and is removed
  // below.
  const std::u16string fixed = cp932Forms(*this, unitsFrom(in, len, bigEndian));
  std::string utf8 = platform::utf16ToUtf8(upToFirstZero(fixed));
  if (hasUtf8Bom(utf8.data(), static_cast<int>(utf8.size()))) utf8.erase(0, 3);
  out = upToFirstZero(utf8);
  return true;
}

bool StringConverter::utf16BeToUtf8(std::string& out, const char* in, int len) {
  if (in == nullptr || len < 1) return false;
  // No mark is looked for; every byte pair is read big-endian.
  if (len % 2 != 0) return false;
  const std::u16string fixed = cp932Forms(*this, unitsFrom(in, len, true));
  out = upToFirstZero(platform::utf16ToUtf8(upToFirstZero(fixed)));
  return true;
}

bool StringConverter::utf8ToAnsi(std::string& out, const char* in, int len) {
  if (in == nullptr || len < 1) return false;
  const int skip = hasUtf8Bom(in, len) ? 3 : 0;
  std::u16string units;
  if (!platform::utf8ToUtf16(in + skip, static_cast<size_t>(len - skip), units)) {
    // Invalid sequences: keep what a lenient decoder would, character for character.
    units.clear();
    // Each byte becomes one unit: ASCII stays, anything else becomes '?', so an invalid three-byte
    // sequence gives three question marks.
    for (int i = skip; i < len; ++i) units.push_back(static_cast<unsigned char>(in[i]) < 0x80 ? in[i] : u'?');
  }
  out = upToFirstZero(platform::utf16ToAnsi(platform::ansiCodePage(), units));
  return true;
}

std::u16string& StringConverter::fixJisCharacters(std::u16string& out, const std::u16string& in) {
  // The two tables pair by index; each unit is replaced by at most one entry, the first that
  // matches.
  static constexpr char16_t kFrom[] = {0x2014, 0x301C, 0x2016, 0x2212, 0x00A2, 0x00A3, 0x00AC};
  static constexpr char16_t kTo[] = {0x2015, 0xFF5E, 0x2225, 0xFF0D, 0xFFE0, 0xFFE1, 0xFFE2};
  out = in;
  for (auto& unit : out) {
    for (size_t k = 0; k < sizeof kFrom / sizeof kFrom[0]; ++k) {
      if (unit == kFrom[k]) {
        unit = kTo[k];
        break;
      }
    }
  }
  return out;
}
