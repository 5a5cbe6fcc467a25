// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaySession.h"

#include <array>
#include <chrono>
#include <unordered_set>

#include "ErrorText.h"
#include "logic/PlayState.h"

namespace {

const char* stateName(int state) {
  switch (state) {
    case PlayState::Playing: return "playing";
    case PlayState::Stopped: return "stopped";
    case PlayState::Paused: return "paused";
    case PlayState::Started: return "started";
    default: return "none";
  }
}

constexpr int kNames = 10;

}  // namespace

PlaySession::PlaySession(VeltoLogic& logic, std::FILE* out)
    : logic_(logic), out_(out), listener_(std::make_shared<PostedListener>()), language_(errors::languageFromLocale()) {
  logic_.setListener(listener_);
}

void PlaySession::print(const PostedListener::Message& m) {
  using Kind = PostedListener::Message::Kind;
  switch (m.kind) {
    case Kind::PlayState: {
      const std::string entry = m.index >= 0 ? logic_.entryName(m.index) : std::string();
      const std::string name = entry.empty() ? std::string() : " " + entry;
      std::fprintf(out_, "state %s %d%s\n", stateName(m.state), m.index, name.c_str());
      if (m.state == PlayState::Started) lastSecond_ = -1;
      // Under the state line of the entry that opened the device; a stale
      // report of the entry before a restart is passed over.
      if ((m.state == PlayState::Playing || m.state == PlayState::Started) && m.index == logic_.getCurrentIndex())
        printSignalPath();
      break;
    }
    case Kind::PlayTime:
      if (static_cast<long long>(m.value) == lastSecond_) return;
      lastSecond_ = static_cast<long long>(m.value);
      std::fprintf(out_, "time %llu\n", static_cast<unsigned long long>(m.value));
      break;
    case Kind::Error: {
      const std::string path = PostedListener::errorPath(logic_, m);
      std::string text = errorText(m.code, path, language_);
      if (!path.empty() && errors::headNamesFile(errors::errorHeadOf(m.code))) failedFiles_.insert(path);
      // With the device's own words: who holds the card, why a disc image was refused.
      if (errors::showsDeviceDetail(m.code)) {
        if (const std::string detail = logic_.getDeviceErrorDetail(); !detail.empty()) text += " - " + detail;
      }
      if (m.value != 0) {
        char missing[64];
        std::snprintf(missing, sizeof missing, " - %llu.%03llu s of audio missing",
                      static_cast<unsigned long long>(m.value / 1000), static_cast<unsigned long long>(m.value % 1000));
        text += missing;
      }
      std::fprintf(out_, "error %08x%s%s\n", m.code, text.empty() ? "" : " ", text.c_str());
      break;
    }
    case Kind::RamLoadCompleted: std::fprintf(out_, "ram loaded\n"); break;
    case Kind::PlaylistChanged: {
      // A FLAC file became its cue sheet's tracks: the count of the skipped
      // files' summary follows the list.
      entryCount_ = logic_.entryCount();
      return;
    }
    case Kind::PlaylistEnd: return;  // said after the answer: the order may go on
    case Kind::TracksParsed: {
      const bool all = logic_.takeParsedTracks(parsed_);
      parsed_.clear();
      if (!all || !lengthsPending_) return;
      lengthsPending_ = false;
      if (!announceLengths_) return;
      std::fprintf(out_, "lengths read\n");
      break;
    }
    default: return;
  }
  std::fflush(out_);
}

void PlaySession::printSignalPath() {
  signalPath_t path{};
  if (!logic_.getSignalPath(path) || path.session == printedSession_) return;
  printedSession_ = path.session;
  std::fprintf(out_, "signal path: %s (%u ch, period %u frames", path.text, static_cast<unsigned>(path.deviceChannels),
               path.periodFrames);
  if (path.ringFrames != 0) std::fprintf(out_, ", buffer %u frames", path.ringFrames);
  std::fprintf(out_, ")\n");
  std::fflush(out_);
}

// Prints what is still queued after playback ended, without answering it.
void PlaySession::drain() {
  PostedListener::Message m;
  while (listener_->take(m, std::chrono::milliseconds(20))) print(m);
}

int PlaySession::listDevices() {
  std::array<std::array<char, 32>, kNames> buffers{};
  std::array<char*, kNames> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
  int count = 0;
  logic_.getDeviceList(names.data(), kNames, &count, false);
  for (int i = 0; i < count; ++i) std::fprintf(out_, "device %s\n", names[static_cast<std::size_t>(i)]);
  count = 0;
  logic_.getDeviceList(names.data(), kNames, &count, true);
  for (int i = 0; i < count; ++i) std::fprintf(out_, "driver %s\n", names[static_cast<std::size_t>(i)]);
  std::fflush(out_);
  return 0;
}

int PlaySession::explainNoDevice(std::FILE* to) {
  std::array<std::array<char, 32>, kNames> buffers{};
  std::array<char*, kNames> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
  const int count = logic_.getKnownDevices(names.data(), kNames);
  std::fprintf(to, "quelda-play: no output device chosen. Devices present:\n");
  for (int i = 0; i < count; ++i) std::fprintf(to, "  %s\n", names[static_cast<std::size_t>(i)]);
  std::fprintf(to, "Pick one with --device NAME (--list-devices lists devices and drivers).\n");
  std::fflush(to);
  return kNoDeviceStatus;
}

bool PlaySession::load(const PlayOptions& o) {
  if (o.cd != 0) {
    std::vector<TrackInfo> tracks;
    return logic_.openCD(o.cd, tracks) && !tracks.empty();
  }
  announceLengths_ = o.debug;
  lengthsPending_ = true;
  // State lines ask the logic for names: no copy of a large list here.
  int count = 0;
  const bool added = logic_.addFilesCounted(o.files, -1, count);
  entryCount_ = count;
  return added && count > 0;
}

int PlaySession::run(const PlayOptions& o, const std::atomic<bool>& interrupted) {
  logic_.setDeviceCheck(!o.anyDevice);
  logic_.setRepeatMode(o.repeat);
  logic_.setShuffle(o.shuffle);
  if (!load(o) || !logic_.play(logic_.getFirstIndex())) {
    drain();
    std::fprintf(out_, "nothing could start\n");
    reportSkipped(o);
    std::fflush(out_);
    return 1;
  }
  using Kind = PostedListener::Message::Kind;
  auto lastDeviceCheck = std::chrono::steady_clock::now();
  bool reachedEnd = false;
  while (!interrupted) {
    PostedListener::Message m;
    if (listener_->take(m, std::chrono::milliseconds(100))) {
      print(m);
      PostedListener::answer(logic_, m);
      if (m.kind == Kind::PlaylistEnd && logic_.getPlayState() == PlayState::Stopped) {
        std::fprintf(out_, "end of playlist\n");
        std::fflush(out_);
      }
      // The end arrives as NoMoreTracks, or (CD) as a finished track with
      // nothing after it.
      if (m.kind == Kind::PlaylistEnd || m.kind == Kind::TrackFinished) reachedEnd = true;
    }
    if (logic_.getPlayState() == PlayState::Stopped) break;
    reachedEnd = false;
    // A window refreshes its device list on every device change; polling
    // once a second serves a terminal.
    if (std::chrono::steady_clock::now() - lastDeviceCheck > std::chrono::seconds(1)) {
      lastDeviceCheck = std::chrono::steady_clock::now();
      std::array<std::array<char, 32>, kNames> buffers{};
      std::array<char*, kNames> names{};
      for (std::size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
      int count = 0;
      logic_.getDeviceList(names.data(), kNames, &count, false);
    }
  }
  if (interrupted) logic_.stop();
  drain();
  reportUnderruns();
  if (interrupted) return 130;
  const std::size_t skipped = reportSkipped(o);
  return reachedEnd && skipped == 0 ? 0 : 1;
}

void PlaySession::reportUnderruns() {
  const std::uint64_t n = logic_.getUnderruns();
  if (n == 0) return;
  std::fprintf(out_, "%llu underrun%s: the source was late and silence was played\n",
               static_cast<unsigned long long>(n), n == 1 ? "" : "s");
  std::fflush(out_);
}

std::size_t PlaySession::reportSkipped(const PlayOptions& o) {
  if (o.cd != 0) return 0;
  // The files are the playlist's entries and those refused before they
  // became one; each refusal was shown with its file.
  std::unordered_set<std::string> files;
  for (int i = 0; i < entryCount_; ++i) files.insert(logic_.entryName(i));
  std::size_t total = files.size();
  const std::size_t skipped = failedFiles_.size();
  for (const std::string& path : failedFiles_) {
    if (!files.contains(path)) ++total;
  }
  if (skipped == 0) return 0;
  std::fprintf(out_, "%zu of %zu files %s skipped\n", skipped, total, skipped == 1 ? "was" : "were");
  std::fflush(out_);
  return skipped;
}
