// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "errors/ErrorReason.h"

namespace ui {

// Turns an error code into the line the error list shows, in the language
// of the installed translator. The head is chosen by the category and detail
// bytes; the source byte only shows in the printed code.
class ErrorTable {
 public:
  // The translated message: for a file error its head, the file, the reason
  // in words and the code; nothing for a code without a message.
  static std::optional<QString> message(std::uint32_t code, const QString& path);
  // The language the translator asks for the reasons in.
  static errors::Language reasonLanguage();
};

}  // namespace ui
