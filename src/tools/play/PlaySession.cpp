// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaySession.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_set>

#include "ErrorText.h"
#include "logic/PlayState.h"
#include "platform/cdrom/CdDriveList.h"

namespace {

// Any state not named here prints as "none".
const char* stateName(int state) {
  switch (state) {
    case PlayState::Playing: return "playing";
    case PlayState::Stopped: return "stopped";
    case PlayState::Paused: return "paused";
    case PlayState::Started: return "started";
    default: return "none";
  }
}

// The device list capacity is 10 names of at most 31 characters plus the terminator. Each caller
// backs every slot with its own 32-byte buffer.
constexpr int kNames = 10;

}  // namespace

// The progress line is drawn in place only on a terminal, and only when neither quiet nor verbose
// is set. plain_ is its opposite and selects one printed line per report. The listener is
// registered with the logic here, so messages queue for run and drain to take.
PlaySession::PlaySession(VeltoLogic& logic, std::FILE* out, std::FILE* err, const PlayOptions& options, bool terminal)
    : logic_(logic),
      out_(out),
      err_(err),
      options_(options),
      progress_(err, terminal && !options.quiet && !options.verbose),
      plain_(!progress_.terminal()),
      listener_(std::make_shared<PostedListener>()),
      language_(errors::languageFromLocale()) {
  logic_.setListener(listener_);
}

// The progress line is cleared first so the message does not share a line with it. The output is
// flushed at once.
void PlaySession::say(std::FILE* to, const std::string& text) {
  progress_.clear();
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
}

// Returns -1 for an index without a known positive length.
double PlaySession::lengthOf(int index) const {
  const auto found = lengths_.find(index);
  return found != lengths_.end() && found->second > 0 ? found->second : -1;
}

void PlaySession::showTime(std::uint64_t seconds) {
  position_ = seconds;
  if (options_.quiet) return;
  if (plain_) {
    // In plain mode at most one line is printed per whole second. lastSecond_ is reset to -1 on
    // Started, so second 0 of the next track prints.
    if (static_cast<long long>(seconds) == lastSecond_) return;
    lastSecond_ = static_cast<long long>(seconds);
    say(out_, "time " + std::to_string(seconds));
    return;
  }
  // Elapsed of the whole run against the whole playlist, and how much faster
  // than real time it goes (the fast clock and --render run far ahead).
  const double elapsed = finishedSeconds_ + static_cast<double>(seconds);
  double total = 0;
  // total turns to -1 at the first entry of unknown length, and the loop stops there. Example:
  // lengths 100 and 200 give 300; an unknown third entry gives -1.
  for (int i = 0; i < entryCount_ && total >= 0; ++i) {
    const double length = lengthOf(i);
    total = length < 0 ? -1 : total + length;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  char speed[32];
  // Under 50 ms of wall time the ratio shows 1.0 instead of dividing by a near-zero time.
  std::snprintf(speed, sizeof speed, "%.1fx realtime", wall > 0.05 ? elapsed / wall : 1.0);
  progress_.show((options_.render ? "rendering " : "playing ") + ProgressLine::clock(elapsed) + " / " +
                 ProgressLine::clock(total) + "  " + speed);
}

void PlaySession::showRamLoad(std::uint64_t seconds) {
  if (options_.quiet) return;
  const double length = lengthOf(logic_.getCurrentIndex());
  // The percentage of the track already loaded, capped at 100; -1 when the track's length is
  // unknown. Example: 30 s of a 120 s track gives 25.
  const int percent = length > 0 ? static_cast<int>(std::min(100.0, static_cast<double>(seconds) * 100 / length)) : -1;
  if (!plain_) {
    progress_.show("loading into RAM " +
                   (percent >= 0 ? std::to_string(percent) + "%" : std::to_string(seconds) + " s"));
    return;
  }
  // Off a terminal a line per tenth is enough.
  if (percent < 0 || percent / 10 == lastRamPercent_ / 10) return;
  lastRamPercent_ = percent;
  say(out_, "ram loading " + std::to_string(percent) + "%");
}

void PlaySession::print(const PostedListener::Message& m) {
  using Kind = PostedListener::Message::Kind;
  switch (m.kind) {
    case Kind::PlayState: {
      const std::string entry = m.index >= 0 ? logic_.entryName(m.index) : std::string();
      const std::string name = entry.empty() ? std::string() : " " + entry;
      if (!options_.quiet) say(out_, std::string("state ") + stateName(m.state) + " " + std::to_string(m.index) + name);
      if (m.state == PlayState::Started) lastSecond_ = -1;
      // On a move to a new entry, the length of the entry left behind joins finishedSeconds_, so
      // showTime counts the whole run. An unknown length adds 0.
      if ((m.state == PlayState::Started || m.state == PlayState::Playing) && m.index >= 0 &&
          m.index != currentIndex_) {
        if (currentIndex_ >= 0) finishedSeconds_ += std::max(0.0, lengthOf(currentIndex_));
        currentIndex_ = m.index;
        position_ = 0;
        lastRamPercent_ = -1;
      }
      // Under the state line of the entry that opened the device; a stale
      // report of the entry before a restart is passed over.
      if ((m.state == PlayState::Playing || m.state == PlayState::Started) && m.index == logic_.getCurrentIndex())
        printSignalPath();
      break;
    }
    // Returns early like the other cases; say has already flushed.
    case Kind::PlayTime: showTime(m.value); return;
    case Kind::Error: {
      const std::string path = PostedListener::errorPath(logic_, m);
      std::string text = errorText(m.code, path, language_);
      // A damaged stretch the decoder replaced by silence: the file played on.
      const bool replaced = m.value != 0 && errors::errorHeadOf(m.code) == errors::ErrorHead::Decode;
      // Only errors whose head names a file count as skipped files. The set counts a path that
      // fails twice only once.
      if (!replaced && !path.empty() && errors::headNamesFile(errors::errorHeadOf(m.code))) failedFiles_.insert(path);
      // With the device's own words: who holds the card, why a disc image was refused.
      if (errors::showsDeviceDetail(m.code)) {
        if (const std::string detail = logic_.getDeviceErrorDetail(); !detail.empty()) text += " - " + detail;
      }
      if (m.value != 0) text += " - " + errors::missingAudio(m.code, m.value, language_);
      char code[16];
      std::snprintf(code, sizeof code, "%08x", m.code);
      // The code is always printed as eight hex digits. The text follows only when errorText
      // produced some.
      say(err_, std::string("error ") + code + (text.empty() ? "" : " ") + text);
      return;
    }
    case Kind::RamLoadProgress: showRamLoad(m.value); return;
    case Kind::RamLoadCompleted:
      if (!options_.quiet) say(out_, "ram loaded");
      return;
    case Kind::PlaylistChanged: {
      // A FLAC file became its cue sheet's tracks: the count of the skipped
      // files' summary follows the list.
      entryCount_ = logic_.entryCount();
      return;
    }
    case Kind::PlaylistEnd: return;  // said after the answer: the order may go on
    case Kind::TracksParsed: {
      // takeParsedTracks moves the new durations into parsed_ and reports whether all tracks are
      // parsed. The durations are copied by index, and parsed_ is emptied for the next message.
      // "lengths read" prints at most once, and only when load set announceLengths_.
      const bool all = logic_.takeParsedTracks(parsed_);
      for (const auto& [index, track] : parsed_) lengths_[index] = track.duration;
      parsed_.clear();
      if (!all || !lengthsPending_) return;
      lengthsPending_ = false;
      if (announceLengths_) say(out_, "lengths read");
      return;
    }
    default: return;
  }
  // Reached only from the PlayState case; every other case returns.
  std::fflush(out_);
}

void PlaySession::printSignalPath() {
  signalPath_t path{};
  // Prints once per signal-path session, so repeated reports of the same session add nothing.
  // printedSession_ advances even under --quiet.
  if (!logic_.getSignalPath(path) || path.session == printedSession_) return;
  printedSession_ = path.session;
  if (options_.quiet) return;
  std::string line = std::string("signal path: ") + path.text + " (" + std::to_string(path.deviceChannels) +
                     " ch, period " + std::to_string(path.periodFrames) + " frames";
  if (path.ringFrames != 0) line += ", buffer " + std::to_string(path.ringFrames) + " frames";
  say(out_, line + ")");
}

// Prints what is still queued after playback ended, without answering it.
void PlaySession::drain() {
  // Keeps taking messages until a 20 ms wait brings none; each one is printed but not answered.
  PostedListener::Message m;
  while (listener_->take(m, std::chrono::milliseconds(20))) print(m);
}

int PlaySession::listDevices() {
  std::array<std::array<char, 32>, kNames> buffers{};
  std::array<char*, kNames> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
  int count = 0;
  // The false call fills the slots with devices and the true call with drivers. count is reset
  // between the two calls because each call reports through it.
  logic_.getDeviceList(names.data(), kNames, &count, false);
  for (int i = 0; i < count; ++i) std::fprintf(out_, "device %s\n", names[static_cast<std::size_t>(i)]);
  count = 0;
  logic_.getDeviceList(names.data(), kNames, &count, true);
  for (int i = 0; i < count; ++i) std::fprintf(out_, "driver %s\n", names[static_cast<std::size_t>(i)]);
  // Optical drives print their path then their name; disc images print their name then their path.
  for (const cdrom::CdDriveEntry& drive : cdrom::listCdDrives()) {
    if (drive.type == cdrom::CdDriveType::Optical) {
      std::fprintf(out_, "cd %s %s\n", drive.path.c_str(), drive.displayName.c_str());
    } else {
      std::fprintf(out_, "cd-image %s (%s)\n", drive.displayName.c_str(), drive.path.c_str());
    }
  }
  std::fflush(out_);
  return 0;
}

// Returns the status the caller exits with.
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

bool PlaySession::load() {
  const PlayOptions& o = options_;
  if (o.cd) {
    std::vector<TrackInfo> tracks;
    // The disc's track lengths are known at once. A disc with no tracks counts as a failure.
    if (!logic_.openCD(cdLetter_, tracks) || tracks.empty()) return false;
    entryCount_ = static_cast<int>(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) lengths_[static_cast<int>(i)] = tracks[i].duration;
    return true;
  }
  // For files, lengths arrive later through TracksParsed messages.
  announceLengths_ = o.debug || o.verbose;
  lengthsPending_ = true;
  // State lines ask the logic for names: no copy of a large list here.
  int count = 0;
  // Fails when nothing was added or the resulting playlist is empty.
  const bool added = logic_.addFilesCounted(o.files, -1, count);
  entryCount_ = count;
  return added && count > 0;
}

int PlaySession::run(const std::atomic<bool>& interrupted) {
  const PlayOptions& o = options_;
  // The settings are applied before load and play so that the first track already uses them.
  logic_.setDeviceCheck(!o.anyDevice);
  logic_.setRepeatMode(o.repeat);
  logic_.setShuffle(o.shuffle);
  // The wall-clock base of the speed ratio in showTime.
  started_ = std::chrono::steady_clock::now();
  if (!load() || !logic_.play(logic_.getFirstIndex())) {
    drain();
    // Ctrl+C while the start waited (for a card's holder): an interrupt, not a failure.
    if (interrupted) return 130;
    // Each error already queued was printed by drain before this line.
    say(err_, "nothing could start");
    reportSkipped();
    return 1;
  }
  using Kind = PostedListener::Message::Kind;
  auto lastDeviceCheck = std::chrono::steady_clock::now();
  bool reachedEnd = false;
  while (!interrupted) {
    PostedListener::Message m;
    // Each message is printed, then answered, unlike in drain. The 100 ms timeout lets the loop
    // see an interrupt and the device poll without a message.
    if (listener_->take(m, std::chrono::milliseconds(100))) {
      print(m);
      PostedListener::answer(logic_, m);
      if (m.kind == Kind::PlaylistEnd && logic_.getPlayState() == PlayState::Stopped && !o.quiet) {
        say(out_, "end of playlist");
      }
      // The end arrives as NoMoreTracks, or (CD) as a finished track with
      // nothing after it.
      if (m.kind == Kind::PlaylistEnd || m.kind == Kind::TrackFinished) reachedEnd = true;
    }
    // reachedEnd survives only when the message that ends the loop marked the end. Any pass that
    // does not break clears it, so an end followed by more playing does not count.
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
      // The list itself is discarded; the call is the poll.
      logic_.getDeviceList(names.data(), kNames, &count, false);
    }
  }
  // Stopped before drain so that the messages of the stop are printed too.
  if (interrupted) logic_.stop();
  drain();
  progress_.clear();
  reportUnderruns();
  if (interrupted) return 130;
  const std::size_t skipped = reportSkipped();
  // Returns 0 only when the loop ended on an end message and no file was skipped.
  return reachedEnd && skipped == 0 ? 0 : 1;
}

void PlaySession::reportUnderruns() {
  const std::uint64_t n = logic_.getUnderruns();
  if (n == 0) return;
  // "underrun" is singular only when n is 1.
  say(err_, std::to_string(n) + (n == 1 ? " underrun" : " underruns") + ": the source was late and silence was played");
}

std::size_t PlaySession::reportSkipped() {
  // A disc run never reports skipped files.
  if (options_.cd) return 0;
  // The files are the playlist's entries and those refused before they
  // became one; each refusal was shown with its file.
  std::unordered_set<std::string> files;
  // Duplicate entry names count once. Failed paths that never became entries are added to the
  // total. Example: three entries and failed paths {an entry, one refused file} print "2 of 4
  // files were skipped".
  for (int i = 0; i < entryCount_; ++i) files.insert(logic_.entryName(i));
  std::size_t total = files.size();
  const std::size_t skipped = failedFiles_.size();
  for (const std::string& path : failedFiles_) {
    if (!files.contains(path)) ++total;
  }
  if (skipped == 0) return 0;
  say(err_, std::to_string(skipped) + " of " + std::to_string(total) + (skipped == 1 ? " files was" : " files were") +
                " skipped");
  return skipped;
}
