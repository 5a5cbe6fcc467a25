// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Strict UTF-8 decoding: false on overlong forms, surrogates, values past
// U+10FFFF and cut-off sequences. Zero bytes are ordinary characters.
bool utf8ToUtf16(const char* in, std::size_t len, std::u16string& out);

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const char16_t* in, std::size_t len);
inline std::string utf16ToUtf8(const std::u16string& in) { return utf16ToUtf8(in.data(), in.size()); }

}  // namespace platform
