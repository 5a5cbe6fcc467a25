// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>
#include <cmath>
#include <limits>

#include "ui/ErrorTable.h"
#include "ui/TrackFonts.h"
#include "ui/TrackText.h"

namespace {

using ui::TimeForm;

// Each case checks one second count in both forms. LongMinutes keeps counting minutes past 59,
// while Hours adds an hour field from 3600 on. For example, 3725 = 62·60 + 5 gives "62:05", and
// 3725 = 1·3600 + 2·60 + 5 gives "1:02:05". Below an hour the two forms agree.
TEST(TrackText, TimeFormsSplitAtAnHour) {
  struct Case {
    // The field is unsigned 64-bit so that the last case can hold UINT64_MAX.
    std::uint64_t seconds;
    const char* longMinutes;
    const char* hours;
  };
  // The last case is 18446744073709551615 = 307445734561825860·60 + 15, and =
  // 5124095576030431·3600 + 15, so zero minutes and 15 seconds are left in the Hours form.
  const Case cases[] = {
      {0, "0:00", "0:00"},
      {25, "0:25", "0:25"},
      {65, "1:05", "1:05"},
      {3599, "59:59", "59:59"},
      {3600, "60:00", "1:00:00"},
      {3725, "62:05", "1:02:05"},
      {360000, "6000:00", "100:00:00"},
      // Far beyond an int of hours: no wrap to negative numbers.
      {18446744073709551615ull, "307445734561825860:15", "5124095576030431:00:15"},
  };
  for (const Case& c : cases) {
    // The streamed seconds names the failing case in the test output.
    EXPECT_EQ(ui::timeText(c.seconds, TimeForm::LongMinutes).toStdString(), c.longMinutes) << c.seconds;
    EXPECT_EQ(ui::timeText(c.seconds, TimeForm::Hours).toStdString(), c.hours) << c.seconds;
  }
}

// durationText truncates rather than rounds, so 3725.99 becomes 3725 and "1:02:05". wholeSeconds
// maps negative values and NaN to 0 and saturates +infinity at UINT64_MAX.
TEST(TrackText, DurationsTruncateAndRejectNonsense) {
  EXPECT_EQ(ui::durationText(3725.99).toStdString(), "1:02:05");
  EXPECT_EQ(ui::wholeSeconds(-3.0), 0u);
  EXPECT_EQ(ui::wholeSeconds(std::nan("")), 0u);
  EXPECT_EQ(ui::wholeSeconds(std::numeric_limits<double>::infinity()), UINT64_MAX);
}

// The value-initialised struct leaves every other field zero. For the DSD cases the callers pass
// the rate divided by 16 with frameRatio 16. The expected text shows the full rate, 176400 · 16 =
// 2822400, as "2.8MHz".
audioInfo_t info(int type, std::uint32_t rate, int bits, int ratio = 1) {
  audioInfo_t a{};
  a.formatType = static_cast<std::uint16_t>(type);
  a.sampleRate = rate;
  a.bitsPerSample = static_cast<std::uint16_t>(bits);
  a.frameRatio = static_cast<std::uint16_t>(ratio);
  return a;
}

TEST(TrackText, FormatLine) {
  struct Case {
    audioInfo_t info;
    const char* text;
  };
  // The rate is printed in kHz with one decimal, and bits as two zero-padded digits (8 → "08bit").
  // The 1536000 case traces as 1536 kHz, divided again to 1.536 and printed "1.5". DSD lines carry
  // trailing spaces in place of the bits, and format 0 has no name, so the text starts with its
  // space.
  const Case cases[] = {
      {info(1, 96000, 24), "WAV 96.0kHz 24bit"},
      {info(8, 44100, 16), "CD-DA 44.1kHz 16bit"},
      {info(2, 48000, 16), "AIFF,AIF 48.0kHz 16bit"},
      {info(3, 192000, 24), "FLAC 192.0kHz 24bit"},
      {info(4, 44100, 16), "M4A 44.1kHz 16bit"},
      {info(5, 32000, 16), "MP3 32.0kHz 16bit"},
      {info(1, 8000, 8), "WAV 8.0kHz 08bit"},
      // Above a thousand kHz the value is divided once more.
      {info(1, 1536000, 32), "WAV 1.5kHz 32bit"},
      {info(6, 2822400 / 16, 24, 16), "DSF 2.8MHz      "},
      {info(7, 5644800 / 16, 24, 16), "DFF 5.6MHz      "},
      {info(6, 11289600 / 16, 24, 16), "DSF 11.2MHz      "},
      {info(0, 44100, 16), " 44.1kHz 16bit"},
  };
  // The comparison is exact, so the trailing spaces of the DSD lines count.
  for (const Case& c : cases) EXPECT_EQ(ui::formatText(c.info).toStdString(), c.text);
  // The general decoder's formats are named by the file's extension.
  EXPECT_EQ(ui::formatText(info(9, 48000, 24), QStringLiteral("/m/a.b/Song.opus")).toStdString(), "OPUS 48.0kHz 24bit");
  // Only the file name's own extension names the format: the dot in the folder "a.b" is not used,
  // so a name without one yields no format name.
  EXPECT_EQ(ui::formatText(info(9, 44100, 24), QStringLiteral("/m/a.b/noextension")).toStdString(), " 44.1kHz 24bit");
}

// The compact column drops trailing zeros from the kHz value (96000 → 96, 22050 → 22.05) and shows
// AIFF by one name. DSD is shown by its multiple of 44100: 2822400/44100 = 64, 5644800/44100 = 128
// and 11289600/44100 = 256. A zero rate or a nameless format gives an empty cell.
TEST(TrackText, PlaylistFormatColumn) {
  struct Case {
    audioInfo_t info;
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {info(3, 96000, 24), "", "FLAC 96/24"},
      {info(1, 44100, 16), "", "WAV 44.1/16"},
      {info(2, 88200, 24), "", "AIFF 88.2/24"},
      {info(1, 22050, 8), "", "WAV 22.05/8"},
      {info(8, 44100, 16), "", "CD-DA 44.1/16"},
      // DSD by its multiple of 44.1 kHz, whichever container.
      {info(6, 2822400 / 16, 24, 16), "", "DSD64"},
      {info(7, 5644800 / 16, 24, 16), "", "DSD128"},
      {info(6, 11289600 / 16, 24, 16), "", "DSD256"},
      {info(9, 48000, 24), "/m/x.y/Song.opus", "OPUS 48/24"},
      // Not read yet, or nothing to name it by: an empty cell rather than a guess.
      {info(3, 0, 0), "", ""},
      {info(0, 44100, 16), "", ""},
      {info(9, 44100, 16), "/m/noextension", ""},
  };
  for (const Case& c : cases) {
    // The label is the expected text, which is empty for the last three cases.
    EXPECT_EQ(ui::shortFormatText(c.info, QString::fromUtf8(c.path)).toStdString(), c.text) << c.text;
  }
}

// Digit runs compare by value ("2" < "10", "v1.9" < "v1.10") and letters compare without case.
// Remaining ties are ordered: "Beta" before "beta", and "007" before "7". Digits sort before
// letters ("9 lives" < "a"), and a prefix sorts first ("Song" < "Song 1").
TEST(TrackText, NaturalOrderIgnoresCaseAndReadsNumbers) {
  // Each pair in ascending order.
  const std::pair<const char*, const char*> ordered[] = {
      {"Track 9", "Track 10"}, {"track 2", "Track 3"}, {"a", "B"},       {"2", "10"},
      {"x07", "x8"},           {"Song", "Song 1"},     {"9 lives", "a"}, {"Disc 1 - 10", "Disc 2 - 1"},
      {"abc", "abd"},          {"v1.9", "v1.10"},      {"Beta", "beta"}, {"007", "7"},
  };
  // Both directions are checked, so a comparison that always returned a negative number would
  // fail.
  for (const auto& [low, high] : ordered) {
    SCOPED_TRACE(std::string(low) + " < " + high);
    EXPECT_LT(ui::naturalCompare(QString::fromUtf8(low), QString::fromUtf8(high)), 0);
    EXPECT_GT(ui::naturalCompare(QString::fromUtf8(high), QString::fromUtf8(low)), 0);
  }
  EXPECT_EQ(ui::naturalCompare(QStringLiteral("Same 1"), QStringLiteral("Same 1")), 0);
}

// The cut is at the last '/' if there is one, and only otherwise at the last backslash. So
// "C:\x/y\z.wav" keeps "y\z.wav", and a name with neither separator is returned whole.
TEST(TrackText, FileNameTakesSlashBeforeBackslash) {
  EXPECT_EQ(ui::fileNameOf(QStringLiteral("/music/a/b.flac")).toStdString(), "b.flac");
  EXPECT_EQ(ui::fileNameOf(QStringLiteral("C:\\music\\b.wav")).toStdString(), "b.wav");
  EXPECT_EQ(ui::fileNameOf(QStringLiteral("C:\\x/y\\z.wav")).toStdString(), "y\\z.wav");
  EXPECT_EQ(ui::fileNameOf(QStringLiteral("plain.mp3")).toStdString(), "plain.mp3");
}

// The filter's extension is appended unless the last path component already ends with an accepted
// one, ignoring case. ".M3U" counts for the m3u8 filter. The other filter's extension does not
// count ("mix.m3u8" becomes "mix.m3u8.ppl"), and neither does a dot in a folder name.
TEST(TrackText, SaveNameTakesTheChosenFiltersExtension) {
  struct Case {
    const char* typed;
    bool m3u8;
    const char* saved;
  };
  const Case cases[] = {
      {"/p/list", false, "/p/list.ppl"},         {"/p/LIST.PPL", false, "/p/LIST.PPL"},
      {"/p/mix.m3u8", false, "/p/mix.m3u8.ppl"},  // the filter decides the format
      {"/p/mix", true, "/p/mix.m3u8"},           {"/p/Mix.M3U", true, "/p/Mix.M3U"},
      {"/p/a.ppl", true, "/p/a.ppl.m3u8"},       {"/p/x.m3u8/list", true, "/p/x.m3u8/list.m3u8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::pathForSaveFilter(QString::fromUtf8(c.typed), c.m3u8).toStdString(), c.saved) << c.typed;
  }
}

TEST(TrackText, DialogPatternsMatchExtensionsInAnyCase) {
  // Each letter becomes a bracket class of both cases and digits stay as they are. The patterns
  // are joined by single spaces, which is what the split at 155 relies on.
  const QString patterns = ui::caseBlindPatterns({QStringLiteral("flac"), QStringLiteral("m3u8")});
  EXPECT_EQ(patterns.toStdString(), "*.[fF][lL][aA][cC] *.[mM]3[uU]8");
  // Matched case-sensitively, as a desktop's own dialog may do.
  const auto matches = [&](const QString& name) {
    // wildcardToRegularExpression anchors the whole name. So "a.flac.txt" fails, and "mix.m3u"
    // fails for want of the final 8.
    for (const QString& p : patterns.split(QLatin1Char(' '))) {
      if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(name).hasMatch()) return true;
    }
    return false;
  };
  EXPECT_TRUE(matches(QStringLiteral("A.FLAC")));
  EXPECT_TRUE(matches(QStringLiteral("b.FlAc")));
  EXPECT_TRUE(matches(QStringLiteral("mix.M3U8")));
  EXPECT_FALSE(matches(QStringLiteral("a.flac.txt")));
  EXPECT_FALSE(matches(QStringLiteral("mix.m3u")));
}

// The window's error lines through its translator: the head and pattern from
// the translation, the reason from the table it shares with the tools.
TEST(ErrorTable, MessagesInBothLanguages) {
  // A null english or japanese means ErrorTable::message must return an empty optional for that
  // code.
  struct Case {
    std::uint32_t code;
    const char* path;
    const char* english;  // nullptr: no message
    const char* japanese;
  };
  // Coded messages end in the code as eight hex digits, zero-padded and lower case (0x00010300 →
  // "00010300", 0x80030d00 → "80030d00"). Messages for some codes carry neither the path nor the
  // code.
  const Case cases[] = {
      {0x00080300, "/p", "Device disconnected.", "デバイスが切断されました。"},
      {0x01010400, "/m/l.m3u8, line 3: no such file: x.flac",
       "Playlist entry skipped: /m/l.m3u8, line 3: no such file: x.flac (error code = 01010400)",
       "プレイリストの項目を読み飛ばしました: /m/l.m3u8, line 3: no such file: x.flac (エラーコード = 01010400)"},
      {0x00080400, "/p", "No output device has been selected.", "出力デバイスが選択されていません。"},
      {0x00080200, "/p", "The chosen output device is not connected.", "選択した出力デバイスが接続されていません。"},
      {0x85020400, "/p", "5.6MHz not supported.", "5.6MHz には対応していません。"},
      {0x01020900, "/p", "The device has fewer outputs than the file has channels.",
       "デバイスの出力数が、ファイルのチャンネル数より少ないため再生できません。"},
      {0x84010100, "/nonexistent/a.flac", "Cannot open: /nonexistent/a.flac — no such file (error code = 84010100)",
       "開けません: /nonexistent/a.flac — ファイルがありません (エラーコード = 84010100)"},
      {0x01010200, "/m/l.ppl", "Can't save: /m/l.ppl — the file could not be written (error code = 01010200)",
       "保存できません: /m/l.ppl — ファイルに書き込めません (エラーコード = 01010200)"},
      {0x01020100, "/m/b.xyz", "Not playable: /m/b.xyz — no decoder for this type (error code = 01020100)",
       "再生できません: /m/b.xyz — この種類のファイルに対応するデコーダーがありません (エラーコード = 01020100)"},
      {0x80030100, "/m/c.wav", "Not playable: /m/c.wav — damaged header (error code = 80030100)",
       "再生できません: /m/c.wav — ヘッダーが壊れています (エラーコード = 80030100)"},
      {0x80040400, "/m/d.wav",
       "Insufficient memory: /m/d.wav — larger than the Expand to RAM limit (error code = 80040400)",
       "メモリが不足しています: /m/d.wav — RAM 展開の上限を超えています (エラーコード = 80040400)"},
      {0x82060400, "/m/e.mp3", "Decode error: /m/e.mp3 — the audio data could not be decoded (error code = 82060400)",
       "デコードエラー: /m/e.mp3 — オーディオデータをデコードできません (エラーコード = 82060400)"},
      {0x01070300, "/m/f.wav", "Playback error: /m/f.wav — the device could not play it (error code = 01070300)",
       "再生エラー: /m/f.wav — デバイスで再生できません (エラーコード = 01070300)"},
      {0x00010300, "", "General error: none of the files exists (error code = 00010300)",
       "一般エラー: どのファイルも存在しません (エラーコード = 00010300)"},
      {0x01050300, "/m/g.wav", "Not playable: /m/g.wav — no decoder accepted the file (error code = 01050300)",
       "再生できません: /m/g.wav — ファイルを受け付けるデコーダーがありません (エラーコード = 01050300)"},
      // A detail added later still gets a head and its category's words.
      {0x80030d00, "/p", "Not playable: /p — the file is damaged or unreadable (error code = 80030d00)",
       "再生できません: /p — ファイルが壊れているか読めません (エラーコード = 80030d00)"},
      {0x01090100, "/p", nullptr, nullptr},
      {0x00000000, "/p", nullptr, nullptr},
  };
  // An ASSERT failing inside the lambda returns only from this call, skipping the rest of that
  // language's cases.
  const auto check = [&](bool japanese) {
    for (const Case& c : cases) {
      const auto msg = ui::ErrorTable::message(c.code, QString::fromUtf8(c.path));
      const char* expected = japanese ? c.japanese : c.english;
      if (expected == nullptr) {
        EXPECT_FALSE(msg.has_value()) << std::hex << c.code;
      } else {
        ASSERT_TRUE(msg.has_value()) << std::hex << c.code;
        EXPECT_EQ(msg->toStdString(), expected) << std::hex << c.code;
      }
    }
  };
  check(false);
  QTranslator japanese;
  // The translation is read from the Qt resource system, so the .qm file must be built into the
  // test binary.
  ASSERT_TRUE(japanese.load(QStringLiteral(":/i18n/quelda_ja.qm")));
  QCoreApplication::installTranslator(&japanese);
  check(true);
  // Removing the translator returns the later tests in this process to English.
  QCoreApplication::removeTranslator(&japanese);
}

// Said after a file cut short's message, by the window and quelda-play alike.
TEST(ErrorTable, MissingAudioInSecondsWithMilliseconds) {
  // The count is in milliseconds, printed as seconds with three decimals and never split into
  // hours (3725000 → "3725.000"). The code chooses the wording: the damaged code gives "replaced
  // by silence".
  const ErrorCode cut = 0x84030b00;      // read failed: the file was cut short
  const ErrorCode damaged = 0x84060300;  // decode failed: the decoder put silence in its place
  EXPECT_EQ(errors::missingAudio(cut, 6012, errors::Language::English), "6.012 s of audio missing");
  EXPECT_EQ(errors::missingAudio(cut, 1, errors::Language::English), "0.001 s of audio missing");
  EXPECT_EQ(errors::missingAudio(cut, 3725000, errors::Language::Japanese), "音声 3725.000 秒分が欠けています");
  EXPECT_EQ(errors::missingAudio(damaged, 185, errors::Language::English), "0.185 s replaced by silence");
}

TEST(ErrorTable, PathIsInsertedLiterally) {
  // The "%1" and "%08x" in the path come out unchanged, so the path is not run through placeholder
  // or printf-style formatting.
  const auto msg = ui::ErrorTable::message(0x01010100, QStringLiteral("/m/100%1 %08x.ppl"));
  ASSERT_TRUE(msg.has_value());
  EXPECT_EQ(msg->toStdString(), "Cannot open: /m/100%1 %08x.ppl — no such file (error code = 01010100)");
}

// Each of the four sizes is compared by name for one dpi and screen height. In these cases the
// sizes grow with the height and shrink as the dpi rises.
TEST(TrackFonts, SizesFollowDpiAndScreenHeight) {
  struct Case {
    double dpi;
    int height;
    ui::TrackFonts expected;
  };
  const Case cases[] = {
      {96, 1080, {130, 140, 110, 130}}, {96, 2160, {146, 156, 126, 146}}, {120, 1080, {104, 112, 88, 104}},
      {144, 2160, {106, 113, 93, 113}}, {192, 1080, {80, 85, 70, 85}},
  };
  for (const Case& c : cases) {
    const auto f = ui::TrackFonts::forScreen(c.dpi, c.height);
    EXPECT_EQ(f.artist, c.expected.artist) << c.dpi << " " << c.height;
    EXPECT_EQ(f.title, c.expected.title) << c.dpi << " " << c.height;
    EXPECT_EQ(f.time, c.expected.time) << c.dpi << " " << c.height;
    EXPECT_EQ(f.format, c.expected.format) << c.dpi << " " << c.height;
  }
}

}  // namespace
