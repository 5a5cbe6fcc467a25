// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logic/CueEntries.h"

namespace library {

class LibraryDatabase;

struct ScanProgress {
  std::size_t filesSeen = 0;  // files of a kind we list, looked at so far
  std::size_t filesRead = 0;  // of those, read because they were new or changed
  std::string folder;         // the folder being looked at
};

struct ScanResult {
  bool ok = false;
  bool cancelled = false;
  bool changed = false;  // something was added, changed or removed
  std::size_t filesSeen = 0;
  std::size_t filesRead = 0;
  std::size_t unreadable = 0;  // files kept out this time
  std::size_t removed = 0;     // files gone since the last scan
  std::string error;           // when not ok
};

// Brings the database in line with the music folders. Files are read the way
// the playlist reads them: the decoder host's format and tags through `probe`,
// cue sheets (and FLAC files carrying one) as their tracks. Only files whose
// size or time changed since the last scan are read again; what is gone is
// removed. Each folder is written in one transaction, so a scan stopped at
// any point leaves the database whole.
class Scanner {
 public:
  // Reads a file's format and tags through the decoder host; when it cannot,
  // `why` says why in words (it may stay empty).
  using Probe =
      std::function<bool(const std::string& path, audioInfo_t& format, audioTagInfo_t& tags, std::string& why)>;
  using ProgressFn = std::function<void(const ScanProgress&)>;
  using DoneFn = std::function<void(const ScanResult&)>;

  Scanner(std::string databasePath, Probe probe);
  ~Scanner();  // cancels a scan under way and waits for it
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Scans `roots` on a thread of its own; `full` reads every file again.
  // progress and done are called on that thread. False when a scan is
  // already under way.
  bool start(std::vector<std::string> roots, bool full, ProgressFn progress, DoneFn done);
  void cancel();
  bool running() const { return running_.load(); }
  // Waits for the scan under way, if any.
  void wait();

  // One scan in the calling thread, with a database already open.
  static ScanResult scan(LibraryDatabase& db, const std::vector<std::string>& roots, bool full, const Probe& probe,
                         const std::atomic<bool>& cancel, const ProgressFn& progress);

 private:
  std::string databasePath_;
  Probe probe_;
  std::mutex lock_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
};

}  // namespace library
