// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Linux has no system "ANSI" code page. We fix one at start from the locale
// (LC_ALL, then LC_CTYPE, then LANG): a Japanese locale ("ja...") gives CP932
// (Shift_JIS as Windows extends it), every other locale CP1252.
enum class CodePage { Cp1252, Cp932 };

CodePage ansiCodePage();
CodePage codePageForLocale(const std::string& localeName);
// Tools and tests may pin the choice; the program itself never calls this.
void setAnsiCodePage(CodePage page);

// A Japanese locale whose charset is CP932 or Shift_JIS ("ja_JP.SJIS",
// "ja_JP.CP932"): the one setting where UTF-16 tag text gets the seven CP932
// character forms. Under ja_JP.UTF-8 or any other locale, text stays as written.
bool localeUsesCp932Charset(const std::string& localeName);
bool cp932Charset();
// Tools and tests may pin this too.
void setCp932Charset(bool on);

// Strict: false when a byte sequence has no character in the code page.
bool ansiToUtf16(CodePage page, const char* in, std::size_t len, std::u16string& out);
// Characters the code page lacks become '?'.
std::string utf16ToAnsi(CodePage page, const std::u16string& in);

}  // namespace platform
