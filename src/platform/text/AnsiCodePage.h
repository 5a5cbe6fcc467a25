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

// Strict: false when a byte sequence has no character in the code page.
bool ansiToUtf16(CodePage page, const char* in, std::size_t len, std::u16string& out);
// Characters the code page lacks become '?'.
std::string utf16ToAnsi(CodePage page, const std::u16string& in);

}  // namespace platform
