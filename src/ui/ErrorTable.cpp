// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorTable.h"

#include <QCoreApplication>

namespace ui {

namespace {

struct Range {
  std::uint16_t first;
  std::uint16_t last;
  int stringId;
  ErrorTable::Fill fill;
};

using F = ErrorTable::Fill;
constexpr Range kRanges[] = {
    {0x0101, 0x0101, 165, F::File}, {0x0102, 0x0102, 196, F::None}, {0x0103, 0x0103, 164, F::Code},
    {0x0201, 0x0203, 160, F::Code}, {0x0204, 0x0204, 169, F::None}, {0x0205, 0x0205, 170, F::None},
    {0x0206, 0x0208, 160, F::Code}, {0x0301, 0x030B, 160, F::Code}, {0x0401, 0x0404, 161, F::Code},
    {0x0501, 0x0502, 164, F::Code}, {0x0503, 0x0503, 160, F::Code}, {0x0601, 0x0604, 163, F::Code},
    {0x0701, 0x0703, 162, F::Code}, {0x0801, 0x0802, 166, F::None}, {0x0803, 0x0803, 168, F::None},
    {0x0804, 0x0804, 166, F::None}, {0x0104, 0x0104, 197, F::File},
};

struct Text {
  int id;
  const char* text;
};

constexpr Text kTexts[] = {
    {160, QT_TRANSLATE_NOOP("ErrorTable", "Non playable file. (error code = %08x)")},
    {161, QT_TRANSLATE_NOOP("ErrorTable", "Insufficient memory. (error code = %08x)")},
    {162, QT_TRANSLATE_NOOP("ErrorTable", "Playback error. (error code = %08x)")},
    {163, QT_TRANSLATE_NOOP("ErrorTable", "Decode error. (error code = %08x)")},
    {164, QT_TRANSLATE_NOOP("ErrorTable", "General error. (error code = %08x)")},
    {165, QT_TRANSLATE_NOOP("ErrorTable", "Cannot open this file. (%s)")},
    {166, QT_TRANSLATE_NOOP("ErrorTable", "No output device has been selected.")},
    {168, QT_TRANSLATE_NOOP("ErrorTable", "Device disconnected.")},
    {169, QT_TRANSLATE_NOOP("ErrorTable", "5.6MHz not supported.")},
    {170, QT_TRANSLATE_NOOP("ErrorTable", "11.2MHz not supported.")},
    {196, QT_TRANSLATE_NOOP("ErrorTable", "Can't save file.")},
    {197, QT_TRANSLATE_NOOP("ErrorTable", "Playlist entry skipped. (%s)")},
};

}  // namespace

std::optional<ErrorTable::Entry> ErrorTable::lookup(std::uint32_t code) {
  const auto key = static_cast<std::uint16_t>((code >> 8) & 0xFFFFu);
  for (const Range& r : kRanges) {
    if (key >= r.first && key <= r.last) return Entry{r.stringId, r.fill};
  }
  return std::nullopt;
}

const char* ErrorTable::sourceText(int stringId) {
  for (const Text& t : kTexts) {
    if (t.id == stringId) return t.text;
  }
  return "";
}

QString ErrorTable::text(int stringId) { return QCoreApplication::translate("ErrorTable", sourceText(stringId)); }

std::optional<QString> ErrorTable::message(std::uint32_t code, const QString& path) {
  const auto entry = lookup(code);
  if (!entry) return std::nullopt;
  QString msg = text(entry->stringId);
  // Substituted once, never used as a format: a '%' in a path stays literal.
  if (entry->fill == Fill::Code) {
    msg.replace(QStringLiteral("%08x"), QString::asprintf("%08x", static_cast<unsigned>(code)));
  } else if (entry->fill == Fill::File) {
    msg.replace(QStringLiteral("%s"), path);
  }
  return msg;
}

}  // namespace ui
