// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <mutex>

#include "logic/IVLCallbackListener.h"
#include "ui/CVeltoDlg.h"
#include "ui/WindowEvent.h"

// Turns the logic's reports into events queued to the window. Reports come
// from engine threads too, so posting happens under a lock that detach() takes
// before the window goes away; after that every report is dropped.
class CVeltoDlg::VLCallbackListener : public IVLCallbackListener {
 public:
  explicit VLCallbackListener(QObject* window) : window_(window) {}
  void detach();

  void onPlayStateChanged(int state, int index) override;
  void onPlayTime(std::uint64_t seconds, std::uint32_t tag) override;
  void onTrackFinished(std::uint32_t tag) override;
  void onRamLoadProgress(std::uint64_t seconds, std::uint32_t tag) override;
  void onRamLoadCompleted(std::uint32_t tag) override;
  void onRamLoadStopped(std::uint32_t code) override;
  void onError(std::uint32_t code) override;
  void onErrorAt(std::uint32_t code, const std::string& path) override;
  void onDataMissing(std::uint32_t code, const std::string& path, std::uint64_t milliseconds) override;
  void onPlaylistEnd() override;
  void onRestartAt(const TrackId* id) override;
  void onPreloadRequest(const TrackId* id) override;
  void onTracksParsed() override;
  void onPlaylistChanged() override;
  void onDopQuestion(const std::string& device) override;

 private:
  void post(ui::WindowEvent::Code code, int arg, std::uint64_t value, const TrackId* id = nullptr);

  std::mutex lock_;
  QObject* window_;
};
