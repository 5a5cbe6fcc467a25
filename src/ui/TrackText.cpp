// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrackText.h"

#include <cmath>

namespace ui {

// Splits the seconds into minutes and a remainder. For example, 3725 s gives m=62 and r=5: "62:05"
// in LongMinutes, "1:02:05" in Hours.
QString timeText(std::uint64_t seconds, TimeForm form) {
  const std::uint64_t m = seconds / 60;
  const auto r = static_cast<unsigned>(seconds - 60 * m);
  // Under an hour both forms agree; for example, 25 s gives "0:25".
  if (m < 60 || form == TimeForm::LongMinutes)
    return QString::asprintf("%llu:%02u", static_cast<unsigned long long>(m), r);
  // Hours are not bounded to an int: a corrupt duration must not wrap negative.
  return QString::asprintf("%llu:%02u:%02u", static_cast<unsigned long long>(m / 60), static_cast<unsigned>(m % 60), r);
}

std::uint64_t wholeSeconds(double seconds) {
  // The negated test also sends NaN to 0.
  if (!(seconds > 0.0)) return 0;
  // Values at or beyond the largest uint64 would overflow the conversion, so they are clamped.
  if (seconds >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(seconds);
}

QString durationText(double seconds) { return timeText(wholeSeconds(seconds), TimeForm::Hours); }

QString formatName(int formatType, const QString& path) {
  switch (formatType) {
    case 1: return QStringLiteral("WAV");
    case 2: return QStringLiteral("AIFF,AIF");
    case 3: return QStringLiteral("FLAC");
    case 4: return QStringLiteral("M4A");
    case 5: return QStringLiteral("MP3");
    case 6: return QStringLiteral("DSF");
    case 7: return QStringLiteral("DFF");
    case 8: return QStringLiteral("CD-DA");
    // Uses the extension in upper case; for example, "song.ogg" gives "OGG", and a name without a
    // dot gives an empty string.
    case 9: {
      const QString name = fileNameOf(path);
      const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
      return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
    }
    default: return {};
  }
}

QString formatText(const audioInfo_t& info, const QString& path) {
  QString rate;
  QString depth;
  // The DSD rate is sampleRate times frameRatio, shown in MHz with one truncated decimal. For
  // example, 2822400 gives q=28, which prints as "2.8MHz".
  if (info.formatType == 6 || info.formatType == 7) {
    const std::uint64_t dsdRate = std::uint64_t{info.sampleRate} * info.frameRatio;
    const std::uint64_t q = dsdRate / 100000;
    rate = QString::asprintf("%llu.%1lluMHz", static_cast<unsigned long long>(q / 10),
                             static_cast<unsigned long long>(q % 10));
    // Five spaces stand in the depth's place.
    depth = QStringLiteral("     ");
  } else {
    double khz = info.sampleRate / 1000.0;
    if (khz > 1000.0) khz /= 1000.0;
    rate = QString::asprintf("%.1fkHz", khz);
    // "%02u" pads to two digits; for example, 8 bits gives "08bit".
    depth = QString::asprintf("%02ubit", static_cast<unsigned>(info.bitsPerSample));
  }
  return formatName(info.formatType, path) + QLatin1Char(' ') + rate + QLatin1Char(' ') + depth;
}

QString shortFormatText(const audioInfo_t& info, const QString& path) {
  // A zero sample rate marks an entry that has not been read yet.
  if (info.sampleRate == 0) return {};
  if (info.formatType == 6 || info.formatType == 7) {
    // Named by its multiple of 44.1 kHz, as DSD rates are.
    const std::uint64_t dsdRate = std::uint64_t{info.sampleRate} * info.frameRatio;
    // Adding 22050 rounds to the nearest multiple of 44100; for example, 5644800 gives 128, so
    // "DSD128".
    return QStringLiteral("DSD%1").arg((dsdRate + 22050) / 44100);
  }
  const QString name = formatName(info.formatType, path);
  if (name.isEmpty()) return {};
  // 44100 -> "44.1", 96000 -> "96", 22050 -> "22.05"
  const QString khz = QString::number(info.sampleRate / 1000.0, 'g', 7);
  // Only the first comma-separated name is kept, so "AIFF,AIF" shows as "AIFF". For example, FLAC
  // at 96000/24 gives "FLAC 96/24".
  return QStringLiteral("%1 %2/%3").arg(name.section(QLatin1Char(','), 0, 0), khz).arg(info.bitsPerSample);
}

// Walks both strings in step and returns at the first difference.
int naturalCompare(const QString& a, const QString& b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      // Compare the runs by value: skip leading zeros, then the longer run is larger.
      while (i < a.size() && a[i] == QLatin1Char('0')) ++i;
      while (j < b.size() && b[j] == QLatin1Char('0')) ++j;
      qsizetype ei = i;
      qsizetype ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // Once leading zeros are skipped, the shorter run is smaller; for example, "007" against
      // "10" compares "7" with "10" and gives -1.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      for (; i < ei; ++i, ++j) {
        // Runs of equal length compare digit by digit, which matches their numeric order.
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      }
      continue;
    }
    // Other characters compare case-folded, one UTF-16 unit at a time.
    const char16_t ca = a[i].toCaseFolded().unicode();
    const char16_t cb = b[j].toCaseFolded().unicode();
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // When one string is a prefix of the other, the shorter one sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Equal but for case or zeros: fall back to the plain order so the result is total.
  return a.compare(b);
}

QString fileNameOf(const QString& path) {
  // A forward slash wins; a backslash counts only when there is no slash at all, so "a\\b/c" gives
  // "c".
  qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) slash = path.lastIndexOf(QLatin1Char('\\'));
  return slash < 0 ? path : path.mid(slash + 1);
}

QString caseBlindPatterns(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& ext : extensions) {
    QString pattern = QStringLiteral("*.");
    for (const QChar c : ext) {
      if (c.isLetter()) {
        // Each letter becomes a bracket pair: "flac" gives "*.[fF][lL][aA][cC]". Non-letters stay
        // as they are, so "mp3" gives "*.[mM][pP]3".
        pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
      } else {
        pattern += c;
      }
    }
    patterns.append(pattern);
  }
  return patterns.join(QLatin1Char(' '));
}

QString pathForSaveFilter(const QString& path, bool m3u8) {
  const QString name = fileNameOf(path);
  if (m3u8) {
    const bool fits = name.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive) ||
                      name.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive);
    // Under the m3u8 filter, a ".m3u" name also fits; otherwise ".m3u8" is appended, so "list"
    // becomes "list.m3u8".
    return fits ? path : path + QStringLiteral(".m3u8");
  }
  // Any other filter means .ppl, so "list" becomes "list.ppl".
  return name.endsWith(QStringLiteral(".ppl"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".ppl");
}

}  // namespace ui
