// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace ui {

// Turns an error code into the line the error list shows. The key is the
// category and detail bytes; the source byte only shows in the printed code.
class ErrorTable {
 public:
  enum class Fill { None, Code, File };
  struct Entry {
    int stringId;
    Fill fill;
  };

  static std::optional<Entry> lookup(std::uint32_t code);
  // The untranslated and translated texts of a string id of the table.
  static const char* sourceText(int stringId);
  static QString text(int stringId);
  // The translated message with the code ("%08x") or path ("%s") filled in;
  // nothing for a key missing from the table.
  static std::optional<QString> message(std::uint32_t code, const QString& path);
};

}  // namespace ui
