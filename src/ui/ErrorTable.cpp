// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorTable.h"

#include <QCoreApplication>

namespace ui {

namespace {

using errors::ErrorHead;

// One row per error head: the head and its untranslated text. QT_TRANSLATE_NOOP marks the text for
// the translation tools while the table stays constant.
struct Head {
  ErrorHead head;
  const char* text;
};

// message() scans this table in full, so a head that has no row here gives no message at all.
constexpr Head kHeads[] = {
    {ErrorHead::CannotOpen, QT_TRANSLATE_NOOP("ErrorTable", "Cannot open")},
    {ErrorHead::CannotSave, QT_TRANSLATE_NOOP("ErrorTable", "Can't save")},
    {ErrorHead::General, QT_TRANSLATE_NOOP("ErrorTable", "General error")},
    {ErrorHead::NotPlayable, QT_TRANSLATE_NOOP("ErrorTable", "Not playable")},
    {ErrorHead::Memory, QT_TRANSLATE_NOOP("ErrorTable", "Insufficient memory")},
    {ErrorHead::Decode, QT_TRANSLATE_NOOP("ErrorTable", "Decode error")},
    {ErrorHead::Playback, QT_TRANSLATE_NOOP("ErrorTable", "Playback error")},
    {ErrorHead::Dsd128NotSupported, QT_TRANSLATE_NOOP("ErrorTable", "5.6MHz not supported.")},
    {ErrorHead::Dsd256NotSupported, QT_TRANSLATE_NOOP("ErrorTable", "11.2MHz not supported.")},
    {ErrorHead::NoDevice, QT_TRANSLATE_NOOP("ErrorTable", "No output device has been selected.")},
    {ErrorHead::DeviceMissing, QT_TRANSLATE_NOOP("ErrorTable", "The chosen output device is not connected.")},
    {ErrorHead::DeviceDisconnected, QT_TRANSLATE_NOOP("ErrorTable", "Device disconnected.")},
    {ErrorHead::EntrySkipped, QT_TRANSLATE_NOOP("ErrorTable", "Playlist entry skipped")},
    {ErrorHead::FewerOutputs,
     QT_TRANSLATE_NOOP("ErrorTable", "The device has fewer outputs than the file has channels.")},
};

// Translates in the "ErrorTable" context, the same context the table entries were marked in, so
// the marked strings find their translations.
QString tr(const char* text) { return QCoreApplication::translate("ErrorTable", text); }

}  // namespace

// Any answer but "ja" falls back to English, including the untranslated "en".
errors::Language ErrorTable::reasonLanguage() {
  // The reasons live in one table shared with the command-line tools; the
  // translator only names which of its languages to take.
  return QCoreApplication::translate("ErrorTable", "en", "language code of the error reasons") == QLatin1String("ja")
             ? errors::Language::Japanese
             : errors::Language::English;
}

// Heads that name no file give just their translated text. File heads add the path or the reason,
// or both, and the code as eight hex digits.
std::optional<QString> ErrorTable::message(std::uint32_t code, const QString& path) {
  const ErrorHead head = errors::errorHeadOf(code);
  const char* text = nullptr;
  for (const Head& h : kHeads) {
    if (h.head == head) text = h.text;
  }
  // A code whose head has no row in kHeads yields nullopt, and the caller shows nothing.
  if (text == nullptr) return std::nullopt;
  if (!errors::headNamesFile(head)) return tr(text);
  const QString reason = QString::fromStdString(errors::reasonFor(code, path.toStdString(), reasonLanguage()));
  // "%08x" pads to eight lower-case hex digits; for example, code 0x1A2B gives "00001a2b".
  const QString hex = QString::asprintf("%08x", static_cast<unsigned>(code));
  // A skipped playlist entry shows its path where the other file errors show the reason.
  if (head == ErrorHead::EntrySkipped)
    return QCoreApplication::translate("ErrorTable", "%1: %2 (error code = %3)").arg(tr(text), path, hex);
  // One pass of arg(): a '%' in a path or reason is never read as a marker.
  if (path.isEmpty())
    return QCoreApplication::translate("ErrorTable", "%1: %2 (error code = %3)").arg(tr(text), reason, hex);
  // With both a path and a reason, the result reads, for example, "Cannot open: /a.flac — <reason>
  // (error code = 00001a2b)".
  return QCoreApplication::translate("ErrorTable", "%1: %2 — %3 (error code = %4)").arg(tr(text), path, reason, hex);
}

}  // namespace ui
