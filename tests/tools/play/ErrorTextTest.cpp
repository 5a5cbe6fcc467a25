// SPDX-License-Identifier: GPL-3.0-or-later
// The lines quelda-play prints for file errors, in both of its languages,
// against real files that fail in each way the system reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/TempDir.h"
#include "tools/play/ErrorText.h"

namespace {

using errors::Language;

struct Case {
  const char* what;
  std::uint32_t code;
  std::string path;
  const char* english;
  const char* japanese;
};

// Labels any failure with the case's name, then asks errorText for the same code and path in
// English and in Japanese and compares each result with the expected string.
void expectTexts(const Case& c) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(errorText(c.code, c.path, Language::English), c.english);
  EXPECT_EQ(errorText(c.code, c.path, Language::Japanese), c.japanese);
}

TEST(ErrorText, FileErrorsNameTheFileAndTheReason) {
  // Each path lives in its own temporary folder. The folder, the FIFO and the four-byte file are
  // created for real, so the system reports each failure; gone.flac is never written, so it stays
  // missing.
  fixtures::TempDir dir;
  const std::string folder = dir.file("folder.flac");
  const std::string fifo = dir.file("pipe.wav");
  const std::string plain = dir.file("plain.flac");
  std::filesystem::create_directory(folder);
  // Mode 0600 is enough for a FIFO whose only job is not to be a regular file. The test stops here
  // if it cannot be created.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fixtures::writeFile(plain, {'f', 'L', 'a', 'C'});
  const std::string missing = dir.file("gone.flac");

  // %P in an expected line stands for that case's temporary path and is filled in by the loop
  // below. The first two cases share code 84010100 yet expect different reasons, so the reason has
  // to come from what the path is on disk.
  const Case cases[] = {
      {"missing file", 0x84010100, missing, "Cannot open: %P — no such file (error code = 84010100)",
       "開けません: %P — ファイルがありません (エラーコード = 84010100)"},
      {"a folder", 0x84010100, folder, "Cannot open: %P — is a directory (error code = 84010100)",
       "開けません: %P — フォルダーです (エラーコード = 84010100)"},
      {"a FIFO", 0x80010100, fifo, "Cannot open: %P — not a regular file (error code = 80010100)",
       "開けません: %P — 通常のファイルではありません (エラーコード = 80010100)"},
      // The file opens now: the decoder's own words stand.
      {"open failure of a readable file", 0x84010100, plain,
       "Cannot open: %P — the file could not be opened (error code = 84010100)",
       "開けません: %P — ファイルを開けません (エラーコード = 84010100)"},
      {"unknown type", 0x01020100, "/m/b.xyz",
       "Not playable: /m/b.xyz — no decoder for this type (error code = 01020100)",
       "再生できません: /m/b.xyz — この種類のファイルに対応するデコーダーがありません (エラーコード = 01020100)"},
      {"damaged header", 0x80030100, "/m/c.wav", "Not playable: /m/c.wav — damaged header (error code = 80030100)",
       "再生できません: /m/c.wav — ヘッダーが壊れています (エラーコード = 80030100)"},
      {"cut short", 0x85030b00, "/m/d.dsf",
       "Not playable: /m/d.dsf — the audio data could not be read (file cut short?) (error code = 85030b00)",
       "再生できません: /m/d.dsf — オーディオデータを読めません (ファイルが途中で切れている可能性があります) "
       "(エラーコード = 85030b00)"},
      {"Expand to RAM limit", 0x84040400, "/m/e.flac",
       "Insufficient memory: /m/e.flac — larger than the Expand to RAM limit (error code = 84040400)",
       "メモリが不足しています: /m/e.flac — RAM 展開の上限を超えています (エラーコード = 84040400)"},
      // A code added later without words of its own takes its category's.
      {"new code of a known category", 0x8903f100, "/m/f.xyz",
       "Not playable: /m/f.xyz — the file is damaged or unreadable (error code = 8903f100)",
       "再生できません: /m/f.xyz — ファイルが壊れているか読めません (エラーコード = 8903f100)"},
      {"no file known", 0x00010300, "", "General error: none of the files exists (error code = 00010300)",
       "一般エラー: どのファイルも存在しません (エラーコード = 00010300)"},
      // The path is text, never a format: '%' stays as it is.
      {"percent in the path", 0x01020100, "/m/100%s %08x.xyz",
       "Not playable: /m/100%s %08x.xyz — no decoder for this type (error code = 01020100)",
       "再生できません: /m/100%s %08x.xyz — この種類のファイルに対応するデコーダーがありません (エラーコード = "
       "01020100)"},
  };
  // Each case is copied by value so its two text pointers can be repointed. en and ja stay alive
  // in this loop pass until expectTexts returns. Only the first %P is replaced, and rows without
  // one keep their text, '%' included.
  for (Case c : cases) {
    std::string en = c.english;
    std::string ja = c.japanese;
    if (const auto at = en.find("%P"); at != std::string::npos) en.replace(at, 2, c.path);
    if (const auto at = ja.find("%P"); at != std::string::npos) ja.replace(at, 2, c.path);
    c.english = en.c_str();
    c.japanese = ja.c_str();
    expectTexts(c);
  }
}

TEST(ErrorText, UnreadableFileSaysPermissionDenied) {
  // A process with effective user id 0 can open a mode-000 file, so no permission error would come
  // back.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  fixtures::TempDir dir;
  const std::string locked = dir.file("locked.flac");
  fixtures::writeFile(locked, {'f', 'L', 'a', 'C'});
  // Mode 0 clears every permission bit, so opening the file fails with permission denied.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // The concatenated strings live until the end of this full expression, so their c_str pointers
  // are still valid while expectTexts runs.
  expectTexts({"chmod 000", 0x84010100, locked,
               ("Cannot open: " + locked + " — permission denied (error code = 84010100)").c_str(),
               ("開けません: " + locked + " — アクセスが拒否されました (エラーコード = 84010100)").c_str()});
}

TEST(ErrorText, DeviceMessagesStayWithoutFileOrCode) {
  // A file path is passed in every row, yet the expected texts hold neither it nor the error code.
  // Code 01090100 expects an empty string in both languages.
  const Case cases[] = {
      {"device gone", 0x00080300, "/m/a.wav", "Device disconnected.", "デバイスが切断されました。"},
      {"no device", 0x00080100, "/m/a.wav", "No output device has been selected.",
       "出力デバイスが選択されていません。"},
      {"DSD128 refused", 0x85020400, "/m/a.dsf", "5.6MHz not supported.", "5.6MHz には対応していません。"},
      {"no message", 0x01090100, "/m/a.wav", "", ""},
  };
  for (const Case& c : cases) expectTexts(c);
}

}  // namespace
