// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "logic/PostedListener.h"
#include "logic/VeltoLogic.h"

namespace logictest {

// The real logic over the real engine module, with a driver registry and a
// device table of the test's own, answered the way the window answers.
class LogicHarness {
 public:
  // `drivers`: drivers.ini text; "@CAPTURE@" stands for captureDir().
  explicit LogicHarness(const std::string& drivers, const std::string& devices = "");
  ~LogicHarness();

  VeltoLogic& logic() { return *logic_; }
  const fixtures::TempDir& dir() const { return dir_; }
  std::string captureDir() const { return dir_.file("captures"); }
  std::string systemRoot() const { return dir_.file("root"); }

  // Takes and answers messages until `done` holds for the history; false on timeout.
  bool pumpUntil(const std::function<bool(const std::vector<PostedListener::Message>&)>& done, int timeoutMs = 20000);
  // Takes and answers what arrives within `ms`.
  void pumpFor(int ms);
  const std::vector<PostedListener::Message>& history() const { return history_; }
  std::vector<std::uint32_t> errors() const;
  // The file each error was taken with: the name a front end shows with it.
  const std::vector<std::string>& errorPaths() const { return errorPaths_; }
  int count(PostedListener::Message::Kind kind) const;

  // A 16-bit WAVE file of random samples; returns its path.
  std::string wave(const std::string& name, std::uint32_t rate, int channels, std::size_t frames, std::uint32_t seed);
  std::vector<TrackInfo> add(const std::vector<std::string>& paths);

 private:
  fixtures::TempDir dir_;
  std::shared_ptr<PostedListener> listener_;
  std::unique_ptr<VeltoLogic> logic_;
  std::vector<PostedListener::Message> history_;
  std::vector<std::string> errorPaths_;
};

bool isState(const PostedListener::Message& m, int state, int index = -2);

}  // namespace logictest
