// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoakRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "logic/PlayState.h"

namespace {

// Passed to every setConfig call. It matches the driver section name that main.cpp writes into
// drivers.ini.
constexpr const char* kDevice = "Quelda Virtual Driver";
constexpr int kRamMB = 64;
// The number of call labels kept in recent_ for a deadlock report; the oldest is dropped first.
constexpr std::size_t kRecent = 24;

// Indexed by Command, so the names must stay in the same order as the enum from Play to Ram. `c`
// must be below kCommands.
const char* commandName(int c) {
  static const char* const names[] = {"play",    "pause",  "seek", "next",   "previous", "stop",
                                      "shuffle", "repeat", "add",  "remove", "move",     "ram"};
  return names[c];
}

// Weights of play .. ram: transport commands most, playlist edits often,
// settings now and then.
constexpr int kWeights[] = {12, 8, 10, 10, 8, 6, 5, 5, 9, 8, 8, 5};

// Turns listener message kinds into the plural labels used in the report and in answer labels. Any
// other kind prints "?".
const char* kindName(int kind) {
  using K = PostedListener::Message;
  switch (kind) {
    case K::PlayState: return "state changes";
    case K::PlayTime: return "play times";
    case K::TrackFinished: return "tracks finished";
    case K::RamLoadProgress: return "RAM load progress";
    case K::RamLoadCompleted: return "RAM loads completed";
    case K::RamLoadStopped: return "RAM loads stopped";
    case K::Error: return "errors";
    case K::PlaylistEnd: return "playlist ends";
    case K::RestartAt: return "restarts";
    case K::PreloadRequest: return "preload requests";
    default: return "?";
  }
}

// Comma-separated with no trailing comma. For example, {3, 7} gives "3,7".
std::string joined(const std::vector<int>& v) {
  std::string s;
  for (int i : v) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

}  // namespace

// The listener is installed and the config set before the first addFiles, so reports raised while
// loading reach the queue. ram_ starts false, so the first config has RAM loading off. The initial
// add of every media file runs under the watchdog and fills tracks_.
SoakRun::SoakRun(std::unique_ptr<VeltoLogic> logic, std::vector<std::string> media, std::uint64_t seed,
                 std::chrono::milliseconds watchdogLimit)
    : media_(std::move(media)),
      seed_(seed),
      random_(seed),
      listener_(std::make_shared<PostedListener>()),
      watchdog_(watchdogLimit, [this](const std::string& what, double s) { stalled(what, s); }),
      logic_(std::move(logic)) {
  logic_->setListener(listener_);
  logic_->setConfig(kDevice, ram_, DsdOutput::Native, kRamMB);
  remember("add every file");
  Watched watched(watchdog_, "add every file");
  logic_->addFiles(tracks_, media_, -1);
}

SoakRun::~SoakRun() = default;

// Inclusive at both ends. Every random choice in the run draws from this one engine, seeded from
// `seed`, which the reports print.
int SoakRun::between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

// On an empty playlist this still returns 0, so index-taking commands are sent with index 0
// instead of being skipped.
int SoakRun::randomIndex() { return tracks_.empty() ? 0 : between(0, static_cast<int>(tracks_.size()) - 1); }

// Gives one index, or half the time two. A second draw equal to the first is dropped, so the
// result never holds duplicates. An empty playlist gives {0}.
std::vector<int> SoakRun::randomIndexes() {
  if (tracks_.empty()) return {0};
  std::vector<int> out{randomIndex()};
  if (tracks_.size() > 1 && between(0, 1) == 1) {
    const int other = randomIndex();
    if (other != out[0]) out.push_back(other);
  }
  return out;
}

SoakRun::Command SoakRun::pick() {
  int total = 0;
  for (int w : kWeights) total += w;
  // Walks the cumulative weights. For example, r = 25 passes play (25 → 13) and pause (13 → 5),
  // then 5 < 10 picks Seek. Because r < total, the loop always returns before the final line.
  int r = between(0, total - 1);
  for (int c = 0; c < kCommands; ++c) {
    if (r < kWeights[c]) return static_cast<Command>(c);
    r -= kWeights[c];
  }
  return Play;
}

void SoakRun::remember(const std::string& what) {
  // Locked because stalled() reads recent_ from the watchdog's thread.
  std::lock_guard<std::mutex> guard(recentLock_);
  recent_.push_back(what);
  if (recent_.size() > kRecent) recent_.pop_front();
}

bool SoakRun::call(Command c, const std::string& what, const std::function<bool()>& f) {
  // The label carries the number of commands already run, so a deadlock report places the hung
  // call in the run. It is remembered before the call, so a hang leaves it as the last entry.
  const std::string label = "#" + std::to_string(commandsRun_) + " " + what;
  remember(label);
  const auto begin = std::chrono::steady_clock::now();
  bool result = false;
  {
    // The Watched scope closes before the time is read, so the watchdog stops watching as soon as
    // `f` returns. The tally then records the count, false results and the longest duration in
    // milliseconds.
    Watched watched(watchdog_, label);
    result = f();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  auto& t = tallies_[c];
  ++t.count;
  if (!result) ++t.refused;
  t.longestMs = std::max(t.longestMs, ms);
  return result;
}

void SoakRun::execute(Command c) {
  std::vector<TrackInfo> out;
  // Adopts the playlist the logic handed back when the edit succeeded, or when it failed but still
  // filled `out`. A failed edit that leaves `out` empty keeps tracks_ unchanged.
  auto keep = [&](bool ok) {
    if (ok || !out.empty()) tracks_ = out;
    return ok;
  };
  switch (c) {
    case Play: {
      const int index = randomIndex();
      const bool restart = between(0, 3) == 0;  // a double click on the playing entry
      call(c, "play " + std::to_string(index) + (restart ? " restart" : ""),
           [&] { return logic_->playIndex(index, restart); });
      break;
    }
    case Pause: call(c, "pause", [&] { return logic_->pause(); }); break;
    case Seek: {
      const int s = between(0, 3);
      call(c, "seek " + std::to_string(s), [&] { return logic_->seek(static_cast<std::uint64_t>(s)); });
      break;
    }
    case Next: call(c, "next", [&] { return logic_->next(); }); break;
    case Previous: call(c, "previous", [&] { return logic_->previous(); }); break;
    case Stop: call(c, "stop", [&] { return logic_->stop(); }); break;
    case Shuffle: {
      const bool on = between(0, 1) == 1;
      call(c, on ? "shuffle on" : "shuffle off", [&] { return logic_->setShuffle(on); });
      break;
    }
    case Repeat: {
      const int mode = between(0, 2);
      call(c, "repeat " + std::to_string(mode), [&] { return logic_->setRepeatMode(mode); });
      break;
    }
    case Add: {
      std::vector<std::string> paths;
      std::string names;
      for (int n = between(1, 3); n > 0; --n) {
        // Picks one to three media files, repeats allowed. `names` keeps only the file names, for
        // the label.
        paths.push_back(media_[static_cast<std::size_t>(between(0, static_cast<int>(media_.size()) - 1))]);
        names += " " + paths.back().substr(paths.back().find_last_of('/') + 1);
      }
      // Half the time the position is -1. Otherwise it is a position from 0 up to and including
      // the playlist size.
      const int at = between(0, 1) == 0 ? -1 : between(0, static_cast<int>(tracks_.size()));
      call(c, "add at " + std::to_string(at) + names, [&] { return keep(logic_->addFiles(out, paths, at)); });
      break;
    }
    case Remove: {
      const auto indexes = randomIndexes();
      call(c, "remove " + joined(indexes), [&] { return keep(logic_->removeTracks(out, indexes)); });
      break;
    }
    case Move: {
      const auto indexes = randomIndexes();
      // The target ranges from 0 to the size inclusive, so moving entries to just past the last
      // one is also tried.
      const int before = between(0, static_cast<int>(tracks_.size()));
      call(c, "move " + joined(indexes) + " before " + std::to_string(before),
           [&] { return keep(logic_->moveTracks(out, indexes, before)); });
      break;
    }
    case Ram: {
      // The flag flips before the call, so ram_ holds what was last asked for, whether or not
      // setConfig returned true.
      ram_ = !ram_;
      call(c, ram_ ? "ram on" : "ram off", [&] { return logic_->setConfig(kDevice, ram_, DsdOutput::Native, kRamMB); });
      break;
    }
    default: break;
  }
}

void SoakRun::take(const PostedListener::Message& m) {
  // Every message is counted by kind, and errors also by code. Only the five kinds below are
  // handed back to the logic on this thread. Each answer runs under the watchdog like any other
  // player call.
  ++messages_[m.kind];
  if (m.kind == PostedListener::Message::Error) ++errors_[m.code];
  const bool answered =
      m.kind == PostedListener::Message::TrackFinished || m.kind == PostedListener::Message::PlaylistEnd ||
      m.kind == PostedListener::Message::RestartAt || m.kind == PostedListener::Message::PreloadRequest ||
      m.kind == PostedListener::Message::RamLoadStopped;
  if (!answered) return;
  ++answers_;
  const std::string label = std::string("#") + std::to_string(commandsRun_) + " answer to " + kindName(m.kind);
  remember(label);
  Watched watched(watchdog_, label);
  PostedListener::answer(*logic_, m);
}

// What a window's timer asks.
void SoakRun::poll() {
  // The three results are discarded; the poll only checks that the getters return before the
  // watchdog's limit.
  Watched watched(watchdog_, "#" + std::to_string(commandsRun_) + " state and time poll");
  logic_->getPlayState();
  logic_->getPlayTime();
  logic_->getCurrentIndex();
}

void SoakRun::pumpFor(std::chrono::milliseconds span) {
  // A poll is due at once, so every pump polls first, even with a zero span. Polls then repeat
  // every 250 ms. Between them the loop blocks on the listener queue until the earlier of the next
  // poll or the deadline. For example, a 100 ms span polls once, then waits up to 101 ms per
  // message until `until`.
  const auto until = std::chrono::steady_clock::now() + span;
  auto nextPoll = std::chrono::steady_clock::now();
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextPoll) {
      poll();
      nextPoll = now + std::chrono::milliseconds(250);
    }
    if (now >= until) return;
    const auto wait = std::min(until, nextPoll) - now;
    PostedListener::Message m;
    if (listener_->take(m,
                        std::chrono::duration_cast<std::chrono::milliseconds>(wait) + std::chrono::milliseconds(1))) {
      take(m);
    }
  }
}

void SoakRun::baseline() {
  auto step = [&](const std::string& what, const std::function<void()>& f) {
    remember("baseline: " + what);
    Watched watched(watchdog_, "baseline: " + what);
    f();
  };
  // Repeat and shuffle are turned off first, so "play to the end" ends in a stopped state instead
  // of looping.
  step("repeat off, shuffle off", [&] {
    logic_->setRepeatMode(0);
    logic_->setShuffle(false);
  });
  step("play 0", [&] { logic_->playIndex(0, false); });
  pumpFor(std::chrono::milliseconds(1000));
  step("stop", [&] { logic_->stop(); });
  pumpFor(std::chrono::milliseconds(300));
  step("play 0 to the end", [&] { logic_->playIndex(0, false); });
  // Polls every 100 ms until the play state reads Stopped, taking and answering listener reports
  // in between. The 90 s cap bounds the wait if it never stops.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int state = 0;
  do {
    pumpFor(std::chrono::milliseconds(100));
    step("state", [&] { state = logic_->getPlayState(); });
  } while (state != PlayState::Stopped && std::chrono::steady_clock::now() < until);
  // A last pump takes any reports queued after the stop before the commands begin.
  pumpFor(std::chrono::milliseconds(300));
}

void SoakRun::run(int commands) {
  // started_ is set here, so seconds_ covers the commands and their pumps but not the baseline.
  started_ = std::chrono::steady_clock::now();
  for (int i = 0; i < commands; ++i) {
    execute(pick());
    ++commandsRun_;
    // Mostly short pauses; now and then long enough for tracks to end and follow.
    const int r = between(0, 99);
    // About 75% of gaps are 10–200 ms, 22% are 200–800 ms and 3% are 1–3 s, from r in 0–74, 75–96
    // and 97–99.
    const int ms = r < 75 ? between(10, 200) : r < 97 ? between(200, 800) : between(1000, 3000);
    pumpFor(std::chrono::milliseconds(ms));
    // Progress goes to stderr every 100 commands, apart from the report on stdout.
    if (commandsRun_ % 100 == 0) {
      std::fprintf(stderr, "soak: %d commands, %zu entries\n", commandsRun_, tracks_.size());
    }
  }
  seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void SoakRun::finish() {
  {
    remember("final stop");
    Watched watched(watchdog_, "final stop");
    // Stops playback and then pumps 500 ms, so reports still queued are taken and answered while
    // the player exists.
    logic_->stop();
  }
  pumpFor(std::chrono::milliseconds(500));
  remember("deleting the player");
  Watched watched(watchdog_, "deleting the player (engine shutdown)");
  // Deletes the player here, under the watchdog, so a hang in engine shutdown is reported like any
  // other call while the watchdog still runs.
  logic_.reset();
}

void SoakRun::stalled(const std::string& what, double seconds) {
  // Runs on the watchdog's thread while the control thread is still inside the hung call. It
  // prints the label, the elapsed time, the seed for a rerun and the recent calls.
  std::fprintf(stdout, "\nDEADLOCK: \"%s\" has not returned after %.3f s (seed %llu)\n", what.c_str(), seconds,
               static_cast<unsigned long long>(seed_));
  {
    std::lock_guard<std::mutex> guard(recentLock_);
    std::fprintf(stdout, "last calls:\n");
    for (const auto& r : recent_) std::fprintf(stdout, "  %s\n", r.c_str());
  }
  std::fflush(stdout);
  // The stacks of every thread say who holds what.
  if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
    const std::string gdb = "timeout 60 gdb -q -p " + std::to_string(::getpid()) +
                            " -batch -ex 'thread apply all bt' 2>&1 | grep -v '^\\[New LWP'";
    // Flushed before system(), so gdb's output follows everything already printed.
    std::fflush(stdout);
    if (std::system(gdb.c_str()) != 0) std::fprintf(stdout, "(no stacks: gdb could not attach)\n");
  }
  std::fflush(stdout);
  // std::_Exit ends the process without destructors or atexit handlers, which could block on the
  // hung thread. Status 3 is the deadlock exit code documented in main.cpp.
  std::_Exit(3);
}

void SoakRun::report(std::FILE* out) const {
  // Prints one table row per command in enum order, then message counts by kind, the answer total,
  // and error codes in hexadecimal.
  std::fprintf(out, "commands run: %d in %.1f s (seed %llu)\n", commandsRun_, seconds_,
               static_cast<unsigned long long>(seed_));
  std::fprintf(out, "%-10s %6s %8s %12s\n", "command", "count", "refused", "longest ms");
  for (int c = 0; c < kCommands; ++c) {
    const auto& t = tallies_[c];
    std::fprintf(out, "%-10s %6d %8d %12.1f\n", commandName(c), t.count, t.refused, t.longestMs);
  }
  std::fprintf(out, "listener reports:");
  for (const auto& [kind, n] : messages_) std::fprintf(out, " %s %d;", kindName(kind), n);
  std::fprintf(out, " answered %d\n", answers_);
  if (errors_.empty()) std::fprintf(out, "errors reported by the logic: none\n");
  for (const auto& [code, n] : errors_) std::fprintf(out, "error 0x%08x: %d\n", code, n);
}
