// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/LibraryDatabase.h"
#include "library/Scanner.h"

namespace library {

// The library as a front end holds it: a connection for its queries (used
// from one thread, the front end's), and updates that run in the background
// on a connection of their own, numbered as jobs.
class Library {
 public:
  // `done` is called on the scanner's thread when an update ends.
  Library(std::vector<std::string> folders, Scanner::Probe probe);
  ~Library();

  // Opens the database at `path` (see LibraryDatabase::open); message says
  // what was done about a damaged one, or why none could be opened.
  bool open(const std::string& path, std::string& message);
  LibraryDatabase& database() { return db_; }
  const std::vector<std::string>& folders() const { return folders_; }

  // Starts an update of the folders (`full`: every file read again); returns
  // its job number, or that of the update already under way. 0 when none
  // could start. `done` is called on the scanner's thread with the job
  // number; the front end then calls ended(job) on its own thread.
  unsigned update(bool full, std::function<void(unsigned job, const ScanResult&)> done);
  // The job under way until the front end has taken its end, 0 when none:
  // a client that sees no job under way has been told of its changes.
  unsigned updating() const { return current_; }
  void ended(unsigned job) {
    if (job == current_) current_ = 0;
  }
  void cancel();

 private:
  std::vector<std::string> folders_;
  Scanner::Probe probe_;
  LibraryDatabase db_;
  std::unique_ptr<Scanner> scanner_;
  unsigned job_ = 0;
  unsigned current_ = 0;
};

}  // namespace library
