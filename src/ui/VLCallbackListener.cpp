// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/VLCallbackListener.h"

#include <QCoreApplication>

using ui::WindowEvent;

// Because this takes the same lock that every report holds while posting, detach() returns only
// after any post in progress has finished. Every report after it then finds a null window and is
// dropped.
void CVeltoDlg::VLCallbackListener::detach() {
  std::lock_guard<std::mutex> guard(lock_);
  window_ = nullptr;
}

// The null check and postEvent both run under the lock, so the window cannot be detached between
// them. Qt's event queue takes ownership of the heap-allocated event.
void CVeltoDlg::VLCallbackListener::post(WindowEvent::Code code, int arg, std::uint64_t value, const TrackId* id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (window_ == nullptr) return;
  auto* event = new WindowEvent(code, arg, value);
  // A null id leaves trackId empty; otherwise the TrackId is copied into the event.
  if (id != nullptr) event->trackId = *id;
  QCoreApplication::postEvent(window_, event);
}

// The index travels as a signed 16-bit value, as the window message did.
void CVeltoDlg::VLCallbackListener::onPlayStateChanged(int state, int index) {
  // The mask keeps the low 16 bits and the cast reads them as signed. For example, -1 masks to
  // 0xFFFF and comes back as -1, while 70000 (0x11170) arrives as 4464.
  post(WindowEvent::PlayState, static_cast<std::int16_t>(index & 0xFFFF), static_cast<std::uint64_t>(state));
}
void CVeltoDlg::VLCallbackListener::onPlayTime(std::uint64_t seconds, std::uint32_t) {
  // Only the low 32 bits of the seconds are carried, and the tag is not passed on.
  post(WindowEvent::PlayTime, 0, seconds & 0xFFFFFFFFu);
}
void CVeltoDlg::VLCallbackListener::onTrackFinished(std::uint32_t) { post(WindowEvent::TrackFinished, 0, 0); }
void CVeltoDlg::VLCallbackListener::onRamLoadProgress(std::uint64_t seconds, std::uint32_t) {
  post(WindowEvent::RamLoadProgress, 0, seconds & 0xFFFFFFFFu);
}
void CVeltoDlg::VLCallbackListener::onRamLoadCompleted(std::uint32_t) { post(WindowEvent::RamLoadCompleted, 0, 0); }
void CVeltoDlg::VLCallbackListener::onRamLoadStopped(std::uint32_t) { post(WindowEvent::RamLoadStopped, 0, 0); }
void CVeltoDlg::VLCallbackListener::onError(std::uint32_t code) { post(WindowEvent::Error, 0, code); }
// The error's file travels with it: the logic may have moved on by the time it is shown.
void CVeltoDlg::VLCallbackListener::onErrorAt(std::uint32_t code, const std::string& path) {
  // Goes through the missing-data path with 0 ms, so the window gets an Error event carrying the
  // path and a missingMs of 0.
  onDataMissing(code, path, 0);
}
void CVeltoDlg::VLCallbackListener::onDataMissing(std::uint32_t code, const std::string& path,
                                                  std::uint64_t milliseconds) {
  std::lock_guard<std::mutex> guard(lock_);
  if (window_ == nullptr) return;
  // Built here rather than through post(), which cannot fill paths: the code goes in value and the
  // file is the single entry of paths.
  auto* event = new WindowEvent(WindowEvent::Error, 0, code);
  event->paths = QStringList{QString::fromStdString(path)};
  event->missingMs = milliseconds;
  QCoreApplication::postEvent(window_, event);
}
void CVeltoDlg::VLCallbackListener::onPlaylistEnd() { post(WindowEvent::PlaylistEnd, 0, 0); }
void CVeltoDlg::VLCallbackListener::onRestartAt(const TrackId* id) { post(WindowEvent::RestartAt, 0, 0, id); }
void CVeltoDlg::VLCallbackListener::onPreloadRequest(const TrackId* id) { post(WindowEvent::PreloadRequest, 0, 0, id); }
void CVeltoDlg::VLCallbackListener::onTracksParsed() { post(WindowEvent::TracksParsed, 0, 0); }
void CVeltoDlg::VLCallbackListener::onPlaylistChanged() { post(WindowEvent::PlaylistChanged, 0, 0); }
void CVeltoDlg::VLCallbackListener::onDopQuestion(const std::string& device) {
  std::lock_guard<std::mutex> guard(lock_);
  if (window_ == nullptr) return;
  // The device name is the only entry of paths, and arg and value stay 0.
  auto* event = new WindowEvent(WindowEvent::DopQuestion, 0, 0);
  event->paths = QStringList{QString::fromStdString(device)};
  QCoreApplication::postEvent(window_, event);
}
