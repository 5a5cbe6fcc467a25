// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoakMedia.h"

#include <cstdlib>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"

namespace {

// Runs the command through the shell. Any nonzero status, including a tool that is not installed,
// records the command in `error` and reports failure.
bool run(const std::string& command, std::string& error) {
  if (std::system(command.c_str()) == 0) return true;
  error = "failed: " + command;
  return false;
}

// A few seconds each, so tracks end, follow one another and restart often.
std::string dsf(const std::string& path, std::uint32_t rate, double seconds, std::uint32_t seed) {
  fixtures::dsd::DsfOptions options;
  options.rate = rate;
  // Each group is 4096 bytes, or 32768 one-bit samples, per channel. The +1 rounds up so the file
  // lasts at least `seconds`. For example, 3 s at 2822400 gives 8467200 / 32768 = 258.4, truncated
  // to 258, plus 1 = 259 groups.
  options.groups = static_cast<int>(seconds * rate / 32768.0) + 1;  // 4096 bytes per channel per group
  options.seed = seed;
  fixtures::writeFile(path, fixtures::dsd::dsf(options).file);
  return path;
}

}  // namespace

std::vector<std::string> makeSoakMedia(const std::string& folder, std::string& error) {
  const std::string d = folder + "/";
  // Discards each tool's own output, so a failure is reported only by the command text.
  const std::string quiet = " >/dev/null 2>&1";
  // Order matters: the flac and lame commands read WAV files made by the earlier sox commands.
  // Paths are single-quoted so folders with spaces still work.
  const std::vector<std::string> commands = {
      "sox -n -r 44100 -b 16 -c 2 '" + d + "a-44k16.wav' synth 3 sine 440 gain -6" + quiet,
      "sox -n -r 44100 -b 16 -c 2 '" + d + "b-44k16.wav' synth 2.5 pinknoise gain -12" + quiet,
      "sox -n -r 96000 -b 24 -c 2 '" + d + "c-96k24.wav' synth 3 sine 1000 gain -6" + quiet,
      "sox -n -r 96000 -b 24 -c 2 '" + d + "d-96k24.wav' synth 2 whitenoise gain -18" + quiet,
      "flac -s -f -o '" + d + "e-44k16.flac' '" + d + "a-44k16.wav'" + quiet,
      "flac -s -f -o '" + d + "f-96k24.flac' '" + d + "c-96k24.wav'" + quiet,
      "lame --quiet -b 192 '" + d + "b-44k16.wav' '" + d + "g.mp3'" + quiet,
      "lame --quiet -V 2 '" + d + "a-44k16.wav' '" + d + "h.mp3'" + quiet,
  };
  for (const auto& c : commands) {
    // The first failing command stops the rest. Any files already made stay in the folder, but the
    // caller gets an empty list.
    if (!run(c, error)) return {};
  }
  // The two DSF files are written only after every external command has succeeded. They are listed
  // last, after the eight encoded files.
  return {d + "a-44k16.wav",
          d + "b-44k16.wav",
          d + "c-96k24.wav",
          d + "d-96k24.wav",
          d + "e-44k16.flac",
          d + "f-96k24.flac",
          d + "g.mp3",
          d + "h.mp3",
          dsf(d + "i-dsd64.dsf", 2822400, 3.0, 11),
          dsf(d + "j-dsd128.dsf", 5644800, 2.0, 12)};
}
