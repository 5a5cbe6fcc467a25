// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/Library.h"

namespace library {

Library::Library(std::vector<std::string> folders, Scanner::Probe probe)
    : folders_(std::move(folders)), probe_(std::move(probe)) {}

Library::~Library() {
  // The scanner's callbacks may name the caller's objects: it ends first.
  scanner_.reset();
}

// The scanner is made only once the database opens, and is handed the path rather than this
// connection, so updates write through a connection of their own.
bool Library::open(const std::string& path, std::string& message) {
  if (!db_.open(path, message)) return false;
  scanner_ = std::make_unique<Scanner>(path, probe_);
  return true;
}

unsigned Library::update(bool full, std::function<void(unsigned job, const ScanResult&)> done) {
  if (!scanner_) return 0;
  if (current_ != 0) return current_;
  // The number is committed only when start succeeds, so a failed start uses up no job number;
  // while one is under way, its number is returned instead.
  const unsigned job = job_ + 1;
  if (!scanner_->start(folders_, full, {}, [job, done = std::move(done)](const ScanResult& r) {
        if (done) done(job, r);
      })) {
    return 0;
  }
  job_ = current_ = job;
  return job;
}

void Library::cancel() {
  if (scanner_) scanner_->cancel();
}

}  // namespace library
