// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Where --render puts its files. The virtual device captures into a hidden
// folder beside the target, so the finished sessions are renamed into place
// on the same file system and a full disk shows up while they are written.
class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // False with a message when the folder beside `target` cannot be made.
  bool prepare(const std::string& target, std::string& error);
  const std::string& captureFolder() const { return folder_; }
  // Moves the captures to their names and prints one "rendered" line each.
  // False with a message when there was none, one could not be moved, or
  // its record says a write failed (a full disk).
  bool finish(std::FILE* out, std::string& error);

  // The name of the session'th capture (from 1): FILE.wav, FILE-2.wav ...,
  // .dff for native DSD. A target ending in .wav or .dff loses that ending first.
  static std::string nameFor(const std::string& target, int session, bool dsd);

 private:
  std::string target_;
  std::string folder_;  // removed with everything left in it
};
