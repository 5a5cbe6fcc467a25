// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/ErrorReason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace errors {

namespace {

// A table entry matches a code when the code ANDed with mask equals value. The two strings are the
// same reason in each language, and pick chooses between them.
struct Reason {
  ErrorCode mask;
  ErrorCode value;
  const char* english;
  const char* japanese;
};

// kWhole compares all 32 bits, so an entry with it matches one exact code. kSourceKind leaves out
// the lowest 8 bits, so codes that differ only there share the same words.
constexpr ErrorCode kWhole = 0xFFFFFFFFu;
constexpr ErrorCode kSourceKind = 0xFFFFFF00u;
// Plug-ins are sources 0x80 and up; they share one set of meanings.
constexpr ErrorCode kPluginKind = 0x80FFFF00u;
// Under kPluginKind only bit 31 of the source byte is compared. So kPlugin | kind matches that
// kind from any source 0x80 to 0xFF; for example, source 0x83 gives 0x83xxxxxx & 0x80FFFF00 =
// 0x80xxxx00.
constexpr ErrorCode kPlugin = 0x80000000u;
// The source sits in the top byte, so shifting it left by 24 and ORing in a kind gives the full
// code that kind has when raised by that source.
constexpr ErrorCode kEngine = static_cast<ErrorCode>(ErrorSource::OutputEngine) << 24;
constexpr ErrorCode kCd = static_cast<ErrorCode>(ErrorSource::CdSource) << 24;

// First match wins: whole codes and single sources before the plug-ins'
// shared meanings. A code missing here takes its category's words below.
constexpr Reason kReasons[] = {
    {kWhole, PlayerErrors::NotPlayable, "no decoder for this type",
     "この種類のファイルに対応するデコーダーがありません"},
    {kWhole, PlayerErrors::OpenPlaylistFailed, "not a readable playlist", "読み込めるプレイリストではありません"},
    {kWhole, PlayerErrors::SavePlaylistFailed, "the file could not be written", "ファイルに書き込めません"},
    {kWhole, PlayerErrors::SaveSettingsFailed, "the settings could not be written; the file keeps the earlier ones",
     "設定を書き込めません（ファイルは以前の設定のままです）"},
    {kWhole, PlayerErrors::NoFileAdded, "none of the files exists", "どのファイルも存在しません"},
    {kWhole, PlayerErrors::NoDevice, "the output device is not connected", "出力デバイスが接続されていません"},
    {kWhole, PlayerErrors::DeviceGone, "the output device went away", "出力デバイスがなくなりました"},

    {kSourceKind, kCd | CdErrors::StartNotComputable, "the track start could not be found",
     "トラックの開始位置を求められません"},
    {kSourceKind, kCd | CdErrors::NotPcmDevice, "the device takes no 16-, 24- or 32-bit PCM",
     "デバイスが 16/24/32 ビット PCM に対応していません"},
    {kSourceKind, kCd | CdErrors::ReadBufferFailed, "no memory for the read buffer",
     "読み込みバッファーのメモリがありません"},
    {kSourceKind, kCd | CdErrors::RamWriteFailed, "the disc could not be copied to memory",
     "ディスクをメモリに展開できません"},
    {kSourceKind, kCd | CdErrors::SectorUnreadable,
     "a damaged sector could not be read; silence was played in its place",
     "破損したセクターを読めないため、その部分は無音で再生しました"},
    {kSourceKind, kCd | CdErrors::TrackUnreadable,
     "a second of the disc in a row could not be read; the track ends there",
     "ディスクを 1 秒分続けて読めないため、トラックをそこで終了しました"},
    {kSourceKind, kCd | EngineErrors::CdDriveFailed, "the drive or track could not be opened",
     "ドライブまたはトラックを開けません"},

    {kSourceKind, kEngine | EngineErrors::DecoderHostNotLoaded, "the decoder host module is missing",
     "デコーダーホストモジュールがありません"},
    {kSourceKind, kEngine | EngineErrors::DecoderHostNoFactory, "the decoder host module is broken",
     "デコーダーホストモジュールが壊れています"},
    {kSourceKind, kEngine | EngineErrors::DecoderHostNotCreated, "no decoder accepted the file",
     "ファイルを受け付けるデコーダーがありません"},
    {kSourceKind, kEngine | EngineErrors::StreamInfoUnreadable, "the stream could not be described",
     "ストリームの情報を読めません"},
    {kSourceKind, kEngine | DeviceErrors::SampleWidthTooSmall, "the device's samples are narrower than the file's",
     "デバイスのサンプル幅がファイルより狭いです"},
    {kSourceKind, kEngine | DeviceErrors::DeviceNotPresent, "the output device is not present",
     "出力デバイスがありません"},
    {kSourceKind, kEngine | DeviceErrors::DeviceLost, "the output device went away", "出力デバイスがなくなりました"},
    {kSourceKind, kEngine | EngineErrors::SourceStalled,
     "the file stopped delivering audio (its disk or share stalled)",
     "ファイルからの音声が途絶えました（ディスクまたは共有が応答しません）"},
    {kWhole, kEngine | DeviceErrors::DriverInitFailed, "the driver did not start", "ドライバーを開始できません"},
    {kWhole, kEngine | DeviceErrors::SampleRateRefused, "the device refuses this sample rate",
     "デバイスがこのサンプリング周波数に対応していません"},
    {kWhole, kEngine | DeviceErrors::SampleTypeUnsupported, "the device's sample type is not supported",
     "デバイスのサンプル形式に対応していません"},
    {kWhole, kEngine | DeviceErrors::DopNotConfirmed, "DSD needs DoP on this device, which it is not set to take",
     "このデバイスでは DSD に DoP が必要ですが、DoP を受け付ける設定になっていません"},

    {kPluginKind, kPlugin | ErrorCodes::FileOpenFailed, "the file could not be opened", "ファイルを開けません"},
    {kPluginKind, kPlugin | ErrorCodes::UnsupportedFormat, "unsupported sample format",
     "対応していないサンプル形式です"},
    {kPluginKind, kPlugin | ErrorCodes::UnsupportedBitDepth, "unsupported bit depth", "対応していないビット深度です"},
    {kPluginKind, kPlugin | ErrorCodes::UnsupportedSampleRate, "unsupported sample rate",
     "対応していないサンプリング周波数です"},
    {kPluginKind, kPlugin | ErrorCodes::InvalidHeader, "damaged header", "ヘッダーが壊れています"},
    {kPluginKind, kPlugin | ErrorCodes::InvalidChunkSize, "a chunk has an impossible size",
     "チャンクのサイズが不正です"},
    {kPluginKind, kPlugin | ErrorCodes::MissingChunk, "a required chunk is missing", "必要なチャンクがありません"},
    {kPluginKind, kPlugin | ErrorCodes::InvalidTag, "damaged tag", "タグが壊れています"},
    {kPluginKind, kPlugin | ErrorCodes::InvalidBox, "damaged MP4 box", "MP4 ボックスが壊れています"},
    {kPluginKind, kPlugin | ErrorCodes::SeekFailed, "the audio data lies outside the file",
     "オーディオデータがファイルの外を指しています"},
    {kPluginKind, kPlugin | ErrorCodes::UnsupportedStreamType, "unsupported stream type",
     "対応していないストリーム形式です"},
    {kPluginKind, kPlugin | ErrorCodes::NoFrameFound, "no audio frame found", "オーディオフレームが見つかりません"},
    {kPluginKind, kPlugin | ErrorCodes::ReservedVersion, "reserved MPEG version", "予約済みの MPEG バージョンです"},
    {kPluginKind, kPlugin | ErrorCodes::ReservedLayer, "reserved MPEG layer", "予約済みの MPEG レイヤーです"},
    {kPluginKind, kPlugin | ErrorCodes::ReadFailed, "the audio data could not be read (file cut short?)",
     "オーディオデータを読めません (ファイルが途中で切れている可能性があります)"},
    // Found by the decoder host, whichever plug-in reads the file.
    {0x00FFFF00u, ErrorCodes::RangeOutsideFile, "the track's range runs past the end of the file",
     "トラックの範囲がファイルの終わりを越えています"},
    {kPluginKind, kPlugin | ErrorCodes::NoCommonBuffer, "no free playback buffer",
     "空いている再生バッファーがありません"},
    {kPluginKind, kPlugin | ErrorCodes::OutOfMemory, "out of memory", "メモリが足りません"},
    {kPluginKind, kPlugin | ErrorCodes::RamAllocFailed, "memory for Expand to RAM could not be reserved",
     "RAM 展開用のメモリを確保できません"},
    {kPluginKind, kPlugin | ErrorCodes::RamLimitExceeded, "larger than the Expand to RAM limit",
     "RAM 展開の上限を超えています"},
    {kPluginKind, kPlugin | ErrorCodes::DecodeFailed, "the audio data could not be decoded",
     "オーディオデータをデコードできません"},
};

// Words for a whole category, for codes added after this table was written.
constexpr Reason kCategories[] = {
    {0x00FF0000u, 0x00010000u, "the file could not be opened", "ファイルを開けません"},
    {0x00FF0000u, 0x00020000u, "unsupported format", "対応していない形式です"},
    {0x00FF0000u, 0x00030000u, "the file is damaged or unreadable", "ファイルが壊れているか読めません"},
    {0x00FF0000u, 0x00040000u, "not enough memory", "メモリが足りません"},
    {0x00FF0000u, 0x00050000u, "the decoder could not be set up", "デコーダーを準備できません"},
    {0x00FF0000u, 0x00060000u, "the audio data could not be decoded", "オーディオデータをデコードできません"},
    {0x00FF0000u, 0x00070000u, "the device could not play it", "デバイスで再生できません"},
    {0x00FF0000u, 0x00080000u, "the output device is not available", "出力デバイスを使えません"},
};

// Any language other than Japanese gets the English text.
const char* pick(const Reason& r, Language language) { return language == Language::Japanese ? r.japanese : r.english; }

// Pairs a head with its short label, or with its full sentence for the device heads; errorMessage
// scans these in order.
struct Head {
  ErrorHead head;
  const char* english;
  const char* japanese;
};

// ErrorHead::None has no entry here, so errorMessage leaves the text empty for it and returns
// nothing.
constexpr Head kHeads[] = {
    {ErrorHead::CannotOpen, "Cannot open", "開けません"},
    {ErrorHead::CannotSave, "Can't save", "保存できません"},
    {ErrorHead::General, "General error", "一般エラー"},
    {ErrorHead::NotPlayable, "Not playable", "再生できません"},
    {ErrorHead::Memory, "Insufficient memory", "メモリが不足しています"},
    {ErrorHead::Decode, "Decode error", "デコードエラー"},
    {ErrorHead::Playback, "Playback error", "再生エラー"},
    {ErrorHead::Dsd128NotSupported, "5.6MHz not supported.", "5.6MHz には対応していません。"},
    {ErrorHead::Dsd256NotSupported, "11.2MHz not supported.", "11.2MHz には対応していません。"},
    {ErrorHead::NoDevice, "No output device has been selected.", "出力デバイスが選択されていません。"},
    {ErrorHead::DeviceMissing, "The chosen output device is not connected.",
     "選択した出力デバイスが接続されていません。"},
    {ErrorHead::DeviceDisconnected, "Device disconnected.", "デバイスが切断されました。"},
    {ErrorHead::EntrySkipped, "Playlist entry skipped", "プレイリストの項目を読み飛ばしました"},
    {ErrorHead::FewerOutputs, "The device has fewer outputs than the file has channels.",
     "デバイスの出力数が、ファイルのチャンネル数より少ないため再生できません。"},
};

// Both ends are inclusive.
bool in(unsigned key, unsigned low, unsigned high) { return key >= low && key <= high; }

}  // namespace

// The first variable that is set and non-empty decides, and the later ones are not read. With
// LC_ALL=C and LANG=ja_JP the result is English. Only the first two characters are compared.
Language languageFromLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
  }
  return Language::English;
}

ErrorHead errorHeadOf(ErrorCode code) {
  // The key is bits 8 to 23: the category byte above the detail byte. For the code 01020100,
  // (0x01020100 >> 8) & 0xFFFF gives 0x0201, which is category 0x02 with detail 0x01, and that
  // gives NotPlayable below.
  const unsigned key = (code >> 8) & 0xFFFFu;
  using H = ErrorHead;
  // A cue sheet track left out reads like a refused playlist line.
  if (code == PlayerErrors::CueTrackRefused) return H::EntrySkipped;
  // The tests run in order, so the exact keys must come before any range that holds them.
  if (key == 0x0101) return H::CannotOpen;
  if (key == 0x0104) return H::EntrySkipped;
  if (key == 0x0102) return H::CannotSave;
  if (key == 0x0103 || key == 0x0501 || key == 0x0502) return H::General;
  // Keys 0x0204 and 0x0205 lie inside the range 0x0201 to 0x0208 tested below, so they must be
  // caught here first or they would read as NotPlayable.
  if (key == 0x0204) return H::Dsd128NotSupported;
  if (key == 0x0205) return H::Dsd256NotSupported;
  if (key == 0x0209) return H::FewerOutputs;
  // Within category 0x05, detail 0x03 is NotPlayable while 0x01 and 0x02 were taken as General
  // above.
  if (in(key, 0x0201, 0x0208) || in(key, 0x0301, 0x030C) || key == 0x0503) return H::NotPlayable;
  if (in(key, 0x0401, 0x0404)) return H::Memory;
  if (in(key, 0x0601, 0x0604)) return H::Decode;
  if (in(key, 0x0701, 0x0703)) return H::Playback;
  // Category 0x08 has no fallback in the switch below. An unlisted 0x08 detail therefore gets None
  // and shows no message.
  if (key == 0x0802) return H::DeviceMissing;
  if (key == 0x0801 || key == 0x0804) return H::NoDevice;
  if (key == 0x0803) return H::DeviceDisconnected;
  // A code added after this table takes its category's head, so it is never
  // shown without words.
  switch (key >> 8) {
    // An unlisted open detail in category 0x01 gets General, not CannotOpen, so reasonFor's file
    // check does not run for it.
    case 0x01: return H::General;
    case 0x02:
    case 0x03:
    case 0x05: return H::NotPlayable;
    case 0x04: return H::Memory;
    case 0x06: return H::Decode;
    case 0x07: return H::Playback;
    default: return H::None;
  }
}

// Every code in category 0x07 or 0x08 shows the detail. The two engine kinds named below also show
// it, whatever their category.
bool showsDeviceDetail(ErrorCode code) {
  const unsigned category = errorCategoryOf(code);
  return category == 0x07 || category == 0x08 ||
         (errorSourceOf(code) == ErrorSource::OutputEngine &&
          (errorKindOf(code) == EngineErrors::CdDriveFailed ||
           errorKindOf(code) == DeviceErrors::FewerOutputsThanChannels));
}

// The heads that return true have short labels which errorMessage follows with a file and a
// reason. The others are whole sentences shown on their own.
bool headNamesFile(ErrorHead head) {
  switch (head) {
    case ErrorHead::CannotOpen:
    case ErrorHead::EntrySkipped:
    case ErrorHead::CannotSave:
    case ErrorHead::General:
    case ErrorHead::NotPlayable:
    case ErrorHead::Memory:
    case ErrorHead::Decode:
    case ErrorHead::Playback: return true;
    default: return false;
  }
}

// kReasons is searched before kCategories, and the first match wins. For this reason an entry with
// a wide mask placed early would hide any exact entries after it.
std::string errorReason(ErrorCode code, Language language) {
  for (const Reason& r : kReasons) {
    if ((code & r.mask) == r.value) return pick(r, language);
  }
  for (const Reason& r : kCategories) {
    if ((code & r.mask) == r.value) return pick(r, language);
  }
  return {};
}

// An empty path gives empty at once, so reasonFor uses the code's reason instead.
std::string fileProblem(const std::string& path, Language language) {
  if (path.empty()) return {};
  const bool ja = language == Language::Japanese;
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // errno is read straight after the failed open, before any other call can change it.
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR: return ja ? "ファイルがありません" : "no such file";
      case EACCES:
      case EPERM: return ja ? "アクセスが拒否されました" : "permission denied";
      case EISDIR: return ja ? "フォルダーです" : "is a directory";
      // Other failures give the system's own message in English, but a fixed general phrase in
      // Japanese.
      default: return ja ? "ファイルを開けません" : std::error_code(errno, std::generic_category()).message();
    }
  }
  // fstat runs on the open descriptor, so the type checked is that of the file actually opened,
  // even if the path changes in between.
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  // If fstat fails, nothing is known about the file, and the result is empty so that the code's
  // own reason is shown.
  if (!known) return {};
  if (S_ISDIR(st.st_mode)) return ja ? "フォルダーです" : "is a directory";
  // A FIFO or a device node, which the non-blocking open let through, is reported here.
  if (!S_ISREG(st.st_mode)) return ja ? "通常のファイルではありません" : "not a regular file";
  return {};
}

std::string reasonFor(ErrorCode code, const std::string& path, Language language) {
  // Only category 0x01 with detail 0x01 (key 0x0101, the CannotOpen head) asks the system about
  // the file. Every other code goes straight to the table.
  if (errorCategoryOf(code) == 0x01 && errorDetailOf(code) == 0x01) {
    if (std::string problem = fileProblem(path, language); !problem.empty()) return problem;
  }
  return errorReason(code, language);
}

// The steps are: the head's words, then for a file head ": ", the path, " — ", the reason and the
// code suffix. Device heads come back bare, and None gives an empty string.
std::string errorMessage(ErrorCode code, const std::string& path, Language language) {
  const ErrorHead head = errorHeadOf(code);
  const bool ja = language == Language::Japanese;
  std::string text;
  for (const Head& h : kHeads) {
    // There is no break, so a later entry for the same head would win; each head has a single
    // entry.
    if (h.head == head) text = ja ? h.japanese : h.english;
  }
  // A head with no words, or a device head, is returned with no code suffix.
  if (text.empty() || !headNamesFile(head)) return text;
  text += ": ";
  char suffix[48];
  // %08x pads the code to eight hex digits, so 0x1020100 prints as 01020100, the form shown in the
  // header's example.
  std::snprintf(suffix, sizeof suffix, ja ? " (エラーコード = %08x)" : " (error code = %08x)",
                static_cast<unsigned>(code));
  // For EntrySkipped the path already carries the playlist, the line and the reason, so no reason
  // from the table is added.
  if (head == ErrorHead::EntrySkipped) return text + path + suffix;
  if (!path.empty()) text += path + " \u2014 ";
  // An empty path adds no separator, so the reason follows ": " directly.
  text += reasonFor(code, path, language);
  return text + suffix;
}

std::string missingAudio(ErrorCode code, std::uint64_t milliseconds, Language language) {
  char seconds[32];
  // The milliseconds are split into whole seconds and a three-digit remainder, so 6012 prints as
  // 6.012 and 45 prints as 0.045.
  std::snprintf(seconds, sizeof seconds, "%llu.%03llu", static_cast<unsigned long long>(milliseconds / 1000),
                static_cast<unsigned long long>(milliseconds % 1000));
  const bool ja = language == Language::Japanese;
  // A decode error means the decoder put silence in place of the audio, while any other code means
  // the audio is simply absent. AudioBase sends DecodeFailed for the first case and ReadFailed for
  // the second.
  if (errorHeadOf(code) == ErrorHead::Decode) {
    return ja ? std::string("音声 ") + seconds + " 秒分を無音に置き換えました"
              : std::string(seconds) + " s replaced by silence";
  }
  return ja ? std::string("音声 ") + seconds + " 秒分が欠けています" : std::string(seconds) + " s of audio missing";
}

}  // namespace errors
