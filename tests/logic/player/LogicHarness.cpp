// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogicHarness.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"

namespace logictest {
namespace {

// Parent directories are created first, so the harness can write into a config tree that does not
// exist yet.
void writeText(const std::string& path, const std::string& s) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  fixtures::writeFile(path, {s.begin(), s.end()});
}

}  // namespace

// Every occurrence of the marker is replaced. The registry text is written, and the environment is
// set, before the logic is built, because the engine module reads them when the logic is created.
LogicHarness::LogicHarness(const std::string& drivers, const std::string& devices) {
  const std::string config = dir_.file("config");
  const std::string folder = config + "/Orvane Corporation/Quelda";
  std::string text = drivers;
  const std::string marker = "@CAPTURE@";
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
    text.replace(at, marker.size(), captureDir());
  }
  writeText(folder + "/drivers.ini", text);
  writeText(folder + "/devices.ini", devices);
  std::filesystem::create_directories(systemRoot());
  // The engine module reads its driver registry from here when it is created.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // Points at a path the harness never creates, so no system-wide config is found next to the
  // test's own.
  setenv("XDG_CONFIG_DIRS", dir_.file("no-system-config").c_str(), 1);

  VeltoLogic::Environment environment;
  environment.systemRoot = systemRoot();
  environment.devicesIni = folder + "/devices.ini";
  logic_ = std::make_unique<VeltoLogic>(environment);
  listener_ = std::make_shared<PostedListener>();
  if (!logic_->initialize()) throw std::runtime_error("the engine module did not load");
  // The listener is attached only after initialize succeeds. A failed load throws instead of
  // leaving a half-built harness.
  logic_->setListener(listener_);
}

LogicHarness::~LogicHarness() {
  // Playback is stopped before the logic is destroyed, so no playback is still running while it is
  // torn down.
  logic_->stop();
  logic_.reset();
}

bool LogicHarness::pumpUntil(const std::function<bool(const std::vector<PostedListener::Message>&)>& done,
                             int timeoutMs) {
  // The deadline is checked only between 10 ms waits. A test can therefore overrun `timeoutMs` by
  // up to one wait before it fails.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done(history_)) {
    if (std::chrono::steady_clock::now() > until) return false;
    PostedListener::Message m;
    if (!listener_->take(m, std::chrono::milliseconds(10))) continue;
    history_.push_back(m);
    // The error's path is asked for as the message is taken, before it is answered and before
    // later messages arrive, so it names the entry the error was posted for.
    if (m.kind == PostedListener::Message::Error) errorPaths_.push_back(PostedListener::errorPath(*logic_, m));
    PostedListener::answer(*logic_, m);
  }
  return true;
}

void LogicHarness::pumpFor(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The predicate alone ends the pump at `until`. The extra second keeps pumpUntil's own deadline
  // from returning false first.
  pumpUntil([&](const auto&) { return std::chrono::steady_clock::now() > until; }, ms + 1000);
}

std::vector<std::uint32_t> LogicHarness::errors() const {
  std::vector<std::uint32_t> out;
  for (const auto& m : history_) {
    if (m.kind == PostedListener::Message::Error) out.push_back(m.code);
  }
  return out;
}

int LogicHarness::count(PostedListener::Message::Kind kind) const {
  int n = 0;
  for (const auto& m : history_) n += m.kind == kind ? 1 : 0;
  return n;
}

std::string LogicHarness::wave(const std::string& name, std::uint32_t rate, int channels, std::size_t frames,
                               std::uint32_t seed) {
  const std::string path = dir_.file(name);
  // Sixteen-bit samples take two bytes each. For example, 4410 stereo frames make 17640 random
  // bytes, which is 0.1 s at 44100 Hz.
  const auto samples = fixtures::dsd::randomBytes(frames * static_cast<std::size_t>(channels) * 2, seed);
  fixtures::writeFile(path, fixtures::wave::pcm(static_cast<std::uint16_t>(channels), rate, 16, samples));
  return path;
}

std::vector<TrackInfo> LogicHarness::add(const std::vector<std::string>& paths) {
  std::vector<TrackInfo> out;
  // Throws instead of returning an empty list, so tests index the returned rows directly.
  if (!logic_->addFiles(out, paths, -1)) throw std::runtime_error("addFiles failed");
  return out;
}

bool isState(const PostedListener::Message& m, int state, int index) {
  // The default index of -2 matches a state report for any entry.
  return m.kind == PostedListener::Message::PlayState && m.state == state && (index == -2 || m.index == index);
}

}  // namespace logictest
