#include "ErrorText.h"

#include <cstdio>

namespace {

using errors::ErrorHead;
using errors::Language;

struct Head {
  ErrorHead head;
  const char* english;
  const char* japanese;
};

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
    {ErrorHead::DeviceDisconnected, "Device disconnected.", "デバイスが切断されました。"},
};

}  // namespace

std::string errorText(std::uint32_t code, const std::string& path, Language language) {
  const ErrorHead head = errors::errorHeadOf(code);
  const bool ja = language == Language::Japanese;
  std::string text;
  for (const Head& h : kHeads) {
    if (h.head == head) text = ja ? h.japanese : h.english;
  }
  if (text.empty() || !errors::headNamesFile(head)) return text;
  text += ": ";
  if (!path.empty()) text += path + " \u2014 ";
  text += errors::reasonFor(code, path, language);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ja ? " (エラーコード = %08x)" : " (error code = %08x)",
                static_cast<unsigned>(code));
  return text + suffix;
}
