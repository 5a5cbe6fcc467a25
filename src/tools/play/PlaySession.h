// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "PlayOptions.h"
#include "errors/ErrorReason.h"
#include "logic/PostedListener.h"
#include "logic/VeltoLogic.h"

// Drives the player logic the way the window does: posted reports are taken
// on this thread, printed as lines and answered.
class PlaySession {
 public:
  PlaySession(VeltoLogic& logic, std::FILE* out);
  // 0 played to the end, 1 nothing could start, playback broke off or a file
  // was skipped, 130 interrupted.
  int run(const PlayOptions& options, const std::atomic<bool>& interrupted);
  int listDevices();
  // No --device, no setting and no single USB converter: names the devices
  // present and how to pick one, on `to`; returns kNoDeviceStatus.
  int explainNoDevice(std::FILE* to);
  static constexpr int kNoDeviceStatus = 3;

 private:
  bool load(const PlayOptions& options);
  void print(const PostedListener::Message& m);
  void drain();
  // One "signal path:" line for each device session not printed yet.
  void printSignalPath();
  // "N of M files were skipped" when any was; the count of skipped files.
  std::size_t reportSkipped(const PlayOptions& options);
  // "N underruns: ..." when the device played silence for want of data.
  void reportUnderruns();

  VeltoLogic& logic_;
  std::FILE* out_;
  std::shared_ptr<PostedListener> listener_;
  long long lastSecond_ = -1;
  std::uint32_t printedSession_ = 0;
  errors::Language language_;
  std::set<std::string> failedFiles_;  // every file an error was shown for
  int entryCount_ = 0;                 // entries the files given became
  // Entries still without their length; "lengths read" is printed (with
  // --debug) when none is left.
  bool lengthsPending_ = false;
  bool announceLengths_ = false;
  std::vector<std::pair<int, TrackInfo>> parsed_;
};
