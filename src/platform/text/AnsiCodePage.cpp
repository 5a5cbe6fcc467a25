// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/AnsiCodePage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// 0x80..0x9F of CP1252; the five unassigned bytes map to the C1 controls, as
// the Windows converter does.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the first variable of LC_ALL, LC_CTYPE and LANG, in that order, that is set and not
// empty, or an empty string when none is. An empty name gives CP1252 in codePageForLocale.
std::string localeName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The page is read from the environment once, on the first call, since a function-local static is
// initialised only once even across threads. It is kept as an int in an atomic so setAnsiCodePage
// can replace it from any thread.
std::atomic<int>& chosenPage() {
  static std::atomic<int> page{static_cast<int>(codePageForLocale(localeName()))};
  return page;
}

// Uses the same lazy, once-only setup as chosenPage, but for the charset flag. The two values are
// computed independently, so pinning one with its setter leaves the other unchanged.
std::atomic<bool>& cp932CharsetChosen() {
  static std::atomic<bool> on{localeUsesCp932Charset(localeName())};
  return on;
}

// One conversion through glibc's converter; iconv descriptors are not shared
// between threads, so each call opens its own.
bool iconvConvert(const char* to, const char* from, const char* in, std::size_t len, std::string& out, bool substitute,
                  std::size_t unitBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  // Sized at four output bytes per input byte plus slack. If the buffer still fills, iconv reports
  // E2BIG, and the loop appends what was written and goes round again with the buffer empty.
  std::vector<char> buffer(len * 4 + 16);
  char* src = const_cast<char*>(in);
  std::size_t srcLeft = len;
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Output written before iconv stopped is kept, both on success and on each error.
    result.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
    // Any return other than -1 means iconv consumed all of the input.
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // In strict mode an unmappable or incomplete sequence fails the whole call, and out keeps its
    // previous value.
    if (!substitute) {
      ok = false;
      break;
    }
    // Unmappable input unit: write '?' and step over it (a surrogate pair at once).
    result.push_back('?');
    // Steps over one input unit. For UTF-16LE input (unitBytes 2) the high byte of the unit is
    // src[1], and a value from 0xD8 to 0xDB there marks a high surrogate, so both units of the
    // pair are skipped at once. For example, the bytes 3D D8 00 DE step 4.
    std::size_t step = unitBytes;
    if (unitBytes == 2 && srcLeft >= 4) {
      const auto hi = static_cast<unsigned char>(src[1]);
      if (hi >= 0xD8 && hi <= 0xDB) step = 4;
    }
    // Keeps the step within the input when fewer bytes remain than it asks for.
    if (step > srcLeft) step = srcLeft;
    src += step;
    srcLeft -= step;
  }
  iconv_close(cd);
  if (ok) out = std::move(result);
  return ok;
}

}  // namespace

// This is only a prefix test: "ja", "ja_JP.UTF-8" and "japanese" all give CP932, while "" and "C"
// give CP1252.
CodePage codePageForLocale(const std::string& localeName) {
  return localeName.rfind("ja", 0) == 0 ? CodePage::Cp932 : CodePage::Cp1252;
}

// Example: for "ja_JP.Shift_JIS@mod" the code keeps the text after the first dot up to '@', drops
// '-' and '_' and lowercases ASCII letters, which gives "shiftjis" and true. "ja_JP.eucJP" gives
// "eucjp" and false.
bool localeUsesCp932Charset(const std::string& name) {
  if (codePageForLocale(name) != CodePage::Cp932) return false;
  const auto dot = name.find('.');
  if (dot == std::string::npos) return false;
  // "ja_JP.Shift_JIS@mod" -> "shiftjis"
  std::string charset;
  for (std::size_t i = dot + 1; i < name.size() && name[i] != '@'; ++i) {
    const char c = name[i];
    if (c == '-' || c == '_') continue;
    charset.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return charset == "sjis" || charset == "shiftjis" || charset == "cp932" || charset == "windows31j" ||
         charset == "mskanji";
}

bool cp932Charset() { return cp932CharsetChosen().load(); }

void setCp932Charset(bool on) { cp932CharsetChosen().store(on); }

CodePage ansiCodePage() { return static_cast<CodePage>(chosenPage().load()); }

void setAnsiCodePage(CodePage page) { chosenPage().store(static_cast<int>(page)); }

bool ansiToUtf16(CodePage page, const char* in, std::size_t len, std::u16string& out) {
  // CP1252 is decoded by table without iconv, so this branch cannot fail. Bytes 0x80 to 0x9F come
  // from kCp1252High, and every other byte maps to the code point of the same value.
  if (page == CodePage::Cp1252) {
    std::u16string result(len, u'\0');
    for (std::size_t i = 0; i < len; ++i) {
      const auto b = static_cast<unsigned char>(in[i]);
      result[i] = (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    out = std::move(result);
    return true;
  }
  std::string bytes;
  // CP932 goes through iconv in strict mode into little-endian UTF-16 bytes, which are then paired
  // into char16_t units, low byte first.
  if (!iconvConvert("UTF-16LE", "CP932", in, len, bytes, false, 1)) return false;
  std::u16string result(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  out = std::move(result);
  return true;
}

std::string utf16ToAnsi(CodePage page, const std::u16string& in) {
  if (page == CodePage::Cp1252) {
    std::string out;
    out.reserve(in.size());
    for (const char16_t u : in) {
      // ASCII and 0xA0 to 0xFF pass through as the byte of the same value. Any other unit is
      // searched for in the high table, and a character missing from it becomes '?'.
      if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        out.push_back(static_cast<char>(u));
        continue;
      }
      char mapped = '?';
      for (int k = 0; k < 32; ++k) {
        if (kCp1252High[k] == u) mapped = static_cast<char>(0x80 + k);
      }
      out.push_back(mapped);
    }
    return out;
  }
  // Serialised low byte first, to match the "UTF-16LE" source name handed to iconv.
  std::string bytes(in.size() * 2, '\0');
  for (std::size_t i = 0; i < in.size(); ++i) {
    bytes[2 * i] = static_cast<char>(in[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(in[i] >> 8);
  }
  std::string out;
  // If iconv_open fails, iconvConvert returns false without writing to out, and an empty string is
  // returned.
  iconvConvert("CP932", "UTF-16LE", bytes.data(), bytes.size(), out, true, 2);
  return out;
}

}  // namespace platform
