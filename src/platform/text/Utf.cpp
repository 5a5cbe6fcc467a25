// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/Utf.h"

namespace platform {

// Decodes one sequence per step. The lead byte's high bits give the number of continuation bytes
// and the payload bits it carries, and each continuation byte then adds six bits. On any failure
// out keeps its previous value.
bool utf8ToUtf16(const char* in, std::size_t len, std::u16string& out) {
  std::u16string result;
  result.reserve(len);
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0;
  while (i < len) {
    const unsigned char b = s[i];
    char32_t cp = 0;
    std::size_t extra = 0;
    char32_t minimum = 0;
    if (b < 0x80) {
      result.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1Fu;
      extra = 1;
      minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0Fu;
      extra = 2;
      minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07u;
      extra = 3;
      minimum = 0x10000;
    } else {
      return false;
    }
    // extra >= len - i means the sequence would run past the end. For example, lead byte E2 at i =
    // len - 2 needs 2 more bytes but only 1 remains.
    if (extra >= len - i) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char c = s[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogate code
    // points and values above U+10FFFF are refused as well.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // A supplementary code point becomes a surrogate pair. For example, U+1F600 minus 0x10000 is
      // 0xF600, which gives 0xD83D and 0xDE00.
      result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  out = std::move(result);
  return true;
}

namespace {
// Both callers in this file pass code points no greater than U+10FFFF, so the four-byte branch
// covers everything at or above 0x10000.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
}  // namespace

std::string utf16ToUtf8(const char16_t* in, std::size_t len) {
  std::string out;
  // Three bytes is the most that one BMP unit needs. A surrogate pair takes four bytes for its two
  // units, so the reserve is never too small.
  out.reserve(len * 3);
  for (std::size_t i = 0; i < len; ++i) {
    const char16_t u = in[i];
    // A high surrogate directly followed by a low one combines into one code point. Any other
    // surrogate, including a high one in the last position, falls to U+FFFD below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace platform
