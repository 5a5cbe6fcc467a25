// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "PlayOptions.h"
#include "errors/ErrorReason.h"
#include "logic/PostedListener.h"
#include "logic/VeltoLogic.h"
#include "platform/cli/ProgressLine.h"

// Drives the player logic the way the window does: posted reports are taken
// on this thread, printed as lines and answered.
class PlaySession {
 public:
  // Results and state lines go to `out`, errors, warnings and the terminal's
  // progress line to `err`; `terminal` says whether `err` is one.
  PlaySession(VeltoLogic& logic, std::FILE* out, std::FILE* err, const PlayOptions& options, bool terminal);
  // 0 played to the end, 1 nothing could start, playback broke off or a file
  // was skipped, 130 interrupted.
  int run(const std::atomic<bool>& interrupted);
  // Devices, drivers and CD drives (by device path) or disc images (by name).
  int listDevices();
  // The drive --cd named, as the logic's letter for it.
  void setCdDrive(char letter) { cdLetter_ = letter; }
  // No --device, no setting and no single USB converter: names the devices
  // present and how to pick one, on `to`; returns kNoDeviceStatus.
  int explainNoDevice(std::FILE* to);
  static constexpr int kNoDeviceStatus = 3;

 private:
  bool load();
  // One line to `to`, after wiping the progress line.
  void say(std::FILE* to, const std::string& text);
  // Progress as a line on the terminal, or plain "time N" lines elsewhere.
  void showTime(std::uint64_t seconds);
  void showRamLoad(std::uint64_t seconds);
  // Known length of an entry, negative while unread.
  double lengthOf(int index) const;
  void print(const PostedListener::Message& m);
  void drain();
  // One "signal path:" line for each device session not printed yet.
  void printSignalPath();
  // "N of M files were skipped" when any was; the count of skipped files.
  std::size_t reportSkipped();
  // "N underruns: ..." when the device played silence for want of data.
  void reportUnderruns();

  VeltoLogic& logic_;
  std::FILE* out_;
  std::FILE* err_;
  const PlayOptions& options_;
  ProgressLine progress_;
  bool plain_;  // every report as a line (not a terminal, or --verbose)
  // What has played: the lengths of the entries finished, and where the
  // current one is; against the wall clock for the speed.
  std::map<int, double> lengths_;
  int currentIndex_ = -1;
  double finishedSeconds_ = 0;
  std::uint64_t position_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  int lastRamPercent_ = -1;
  char cdLetter_ = 0;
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
