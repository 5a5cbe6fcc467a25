// SPDX-License-Identifier: GPL-3.0-or-later
// Controls forwarded to the current track's decoder. Each holds the entry
// for the length of the call, so delivery cannot delete the decoder under it.
#include "host/DecoderHost.h"

bool DecoderHost::seek(std::uint64_t seconds) {
  EntryPtr entry = current();
  if (!entry) return false;
  entry->decoder->seek(seconds);
  return true;
}

void DecoderHost::cleanUsedRAM() {
  if (EntryPtr entry = current()) entry->decoder->cleanUsedRAM();
}

void DecoderHost::getAudioInfo(audioInfo_t& info) const {
  if (EntryPtr entry = current()) entry->decoder->getAudioInfo(info);
}

bool DecoderHost::readAudioData() {
  EntryPtr entry = current();
  return entry ? entry->decoder->readAudioData() : false;
}

bool DecoderHost::readAudioDataUseRAM() {
  EntryPtr entry = current();
  return entry ? entry->decoder->readAudioDataUseRAM() : false;
}

ErrorCode DecoderHost::getErrorCode() {
  EntryPtr entry = current();
  return entry ? entry->decoder->getErrorCode() : 0;
}

void DecoderHost::setRAMMaxSize(std::uint64_t bytes) {
  ramMaxSize.store(bytes);
  if (EntryPtr entry = current()) entry->decoder->setRAMMaxSize(bytes);
}

void DecoderHost::setExpandToRAM(bool on) {
  expandToRAM.store(on);
  if (EntryPtr entry = current()) entry->decoder->setExpandToRAM(on);
}

bool DecoderHost::getExpandToRAM() {
  // Tracks in RAM feed their queues as streamed ones do and join the same
  // way, so the device host fills through createBufferData in either mode.
  return false;
}

int DecoderHost::getProgressLoading() {
  EntryPtr entry = current();
  return entry ? entry->decoder->getProgressLoading() : 0;
}

void DecoderHost::setStartPos(double fraction) {
  if (EntryPtr entry = current()) entry->decoder->setStartPos(fraction);
}

void DecoderHost::setPause(bool paused) {
  if (EntryPtr entry = current()) entry->decoder->setPause(paused);
}

void DecoderHost::runThread() {
  if (EntryPtr entry = current()) entry->decoder->runThread();
}

void DecoderHost::stopThread() {
  if (EntryPtr entry = current()) entry->decoder->stopThread();
}

IThread* DecoderHost::getThread() {
  EntryPtr entry = current();
  return entry ? entry->decoder->getThread() : nullptr;
}

void DecoderHost::getAudioTagInfo(audioTagInfo_t& tags) const {
  if (EntryPtr entry = current()) entry->decoder->getAudioTagInfo(tags);
}

void DecoderHost::getFilePath(std::string& path) const {
  if (EntryPtr entry = current()) entry->decoder->getFilePath(path);
}

std::uint64_t DecoderHost::getCurrentSeconds() const {
  EntryPtr entry = current();
  return entry ? entry->decoder->getCurrentSeconds() : 0;
}

void DecoderHost::setIntroBlankSize(std::int64_t frames) {
  if (EntryPtr entry = current()) entry->decoder->setIntroBlankSize(frames);
}
