// SPDX-License-Identifier: GPL-3.0-or-later
// bench_soak: random commands against the real player logic and output engine
// on the virtual device's real-time clock, watched for deadlocks; reports the
// logic's errors and every device session's fills. Exit 0 unless a call hung
// (3) or the set-up failed (2); crashes and leaks show as the process dies.
//
// Usage: bench_soak [--seed N] [--commands N] [--watchdog SECONDS] [--sessions] [--baseline]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "SessionRecords.h"
#include "SoakMedia.h"
#include "SoakRun.h"
#include "fixtures/TempDir.h"

namespace {

struct Options {
  // Without --seed, main draws one from std::random_device.
  std::uint64_t seed = 0;
  bool seedGiven = false;
  int commands = 1000;
  double watchdogSeconds = 10.0;
  bool sessions = false;  // one line per device session
  bool baseline = false;
};

// Each valued option needs a following argument, and any unknown or incomplete argument fails the
// parse. atoi and atof give 0 for text they cannot read. A zero watchdog is then rejected, while
// zero commands is accepted.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--seed" && hasValue) {
      o.seed = std::strtoull(argv[++i], nullptr, 10);
      o.seedGiven = true;
    } else if (a == "--commands" && hasValue) {
      o.commands = std::atoi(argv[++i]);
    } else if (a == "--watchdog" && hasValue) {
      o.watchdogSeconds = std::atof(argv[++i]);
    } else if (a == "--sessions") {
      o.sessions = true;
    } else if (a == "--baseline") {
      o.baseline = true;
    } else {
      return false;
    }
  }
  return o.commands >= 0 && o.watchdogSeconds > 0.0;
}

void write(const std::string& path, const std::string& text) {
  // Creates the parent directories first. The temporary ofstream writes the text and closes at the
  // end of the statement.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// Takes the records by value and drops the first `from`, clamped to the size, so the baseline
// sessions can be left out without touching the caller's list. A session counts toward "in N
// sessions" when it has at least one failed or late fill.
void reportSessions(std::vector<SessionRecord> records, std::size_t from, bool each) {
  records.erase(records.begin(), records.begin() + static_cast<long>(std::min(from, records.size())));
  long long callbacks = 0, failed = 0, late = 0, withFailed = 0, withLate = 0;
  double longest = 0.0;
  std::string longestIn;
  if (each)
    std::printf("%-13s %-4s %8s %-9s %9s %6s %5s %10s\n", "session", "fmt", "rate", "type", "callbacks", "failed",
                "late", "longest us");
  for (const auto& r : records) {
    if (each) {
      std::printf("%-13s %-4s %8lld %-9s %9lld %6lld %5lld %10.1f\n", r.name.c_str(), r.format.c_str(), r.rate,
                  r.sampleType.c_str(), r.callbacks, r.failedFills, r.lateFills, r.longestFillMicroseconds);
    }
    callbacks += r.callbacks;
    failed += r.failedFills;
    late += r.lateFills;
    withFailed += r.failedFills > 0 ? 1 : 0;
    withLate += r.lateFills > 0 ? 1 : 0;
    // longest starts at 0, so longestIn stays empty unless some session reports a positive fill
    // time.
    if (r.longestFillMicroseconds > longest) {
      longest = r.longestFillMicroseconds;
      longestIn = r.name;
    }
  }
  std::printf(
      "device sessions: %zu; callbacks %lld; failed fills %lld (in %lld sessions); late fills %lld (in %lld "
      "sessions); underruns (failed + late) %lld; longest fill %.1f us (%s)\n",
      records.size(), callbacks, failed, withFailed, late, withLate, failed + late, longest, longestIn.c_str());
  // How failed fills spread over sessions: one per session is the stop itself.
  std::map<long long, int> spread;
  // The map orders the counts ascending. For example, " 1:40 2:3" means 40 sessions had one failed
  // fill and 3 had two.
  for (const auto& r : records) ++spread[r.failedFills];
  std::printf("sessions by failed fills:");
  for (const auto& [n, count] : spread) std::printf(" %lld:%d", n, count);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_soak [--seed N] [--commands N] [--watchdog SECONDS] [--sessions] [--baseline]\n");
    return 2;
  }
  // Line by line, so a crash or a deadlock leaves everything printed before it.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The seed is printed in the first line, so a failing run can be repeated with --seed.
  if (!o.seedGiven) o.seed = std::random_device{}();
  std::printf("soak: seed %llu, %d commands, watchdog %g s\n", static_cast<unsigned long long>(o.seed), o.commands,
              o.watchdogSeconds);
  std::fflush(stdout);

  fixtures::TempDir dir;
  const std::string config = dir.file("config");
  // The folder is made under the temporary config dir, with the same name as the section written
  // below.
  const std::string folder = config + "/Orvane Corporation/Quelda";
  const std::string records = dir.file("records");
  std::filesystem::create_directories(records);
  // Only the session records: the audio itself would fill the disk.
  write(folder + "/drivers.ini",
        "[Quelda Virtual Driver]\nclock = realtime\ncaptureAudio = no\ncapture = " + records + "\n");
  write(folder + "/devices.ini", "");
  // XDG_CONFIG_HOME points at the temporary tree and XDG_CONFIG_DIRS at a directory that was never
  // created. XDG-style lookups then find only the files just written.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", dir.file("no-system-config").c_str(), 1);

  std::string error;
  std::filesystem::create_directories(dir.file("media"));
  const auto media = makeSoakMedia(dir.file("media"), error);
  // makeSoakMedia returns an empty list on any failure, with the reason in `error`.
  if (media.empty()) {
    std::fprintf(stderr, "bench_soak: %s\n", error.c_str());
    return 2;
  }

  VeltoLogic::Environment environment;
  environment.devicesIni = folder + "/devices.ini";
  auto logic = std::make_unique<VeltoLogic>(environment);
  if (!logic->initialize()) {
    std::fprintf(stderr, "bench_soak: the output engine did not load\n");
    return 2;
  }
  // Counted so the final session report skips the sessions the baseline produced.
  std::size_t baselineSessions = 0;
  {
    SoakRun soak(std::move(logic), media, o.seed,
                 std::chrono::milliseconds(static_cast<long>(o.watchdogSeconds * 1000.0)));
    if (o.baseline) {
      soak.baseline();
      const auto before = readSessionRecords(records);
      baselineSessions = before.size();
      std::printf("baseline (start, 1 s, stop; then the playlist of %zu files played through):\n", media.size());
      reportSessions(before, 0, true);
    }
    // After finish() the player is gone, and closing this scope destroys the watchdog before the
    // final records are read.
    soak.run(o.commands);
    soak.finish();
    soak.report(stdout);
  }
  std::printf("soak sessions:\n");
  reportSessions(readSessionRecords(records), baselineSessions, o.sessions);
  // Reached only when no call hung, since a stall ends the process with status 3 from the
  // watchdog's thread.
  std::printf("result: no deadlock\n");
  return 0;
}
