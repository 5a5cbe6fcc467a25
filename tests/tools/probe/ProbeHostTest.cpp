// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-probe host: files through the real decoder host, joined as the
// engine plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using probetest::capture;
using probetest::probe;

// Output of one host run: the event lines left after filtering, and the raw bytes written to
// out.raw.
struct HostRun {
  std::string events;  // every line but PlayTime
  Bytes output;
};

// Paths are wrapped in single quotes for the shell; PlayTime lines are dropped by grep so the
// events can be searched without the timing noise, and out.raw is read after the pipeline has
// ended.
HostRun runHost(const fixtures::TempDir& dir, const std::vector<std::string>& files, const std::string& options) {
  std::string command = "'" + probe() + "' host";
  for (const auto& f : files) command += " '" + f + "'";
  command += " -o '" + dir.file("out.raw") + "' " + options + " | grep -v PlayTime";
  HostRun r;
  r.events = capture(command);
  r.output = fixtures::readFile(dir.file("out.raw"));
  return r;
}

// frames * 4 random bytes make 16-bit stereo frames; the same bytes come back through samples so
// the test can compare them with the host's output.
std::string writeWave(const fixtures::TempDir& dir, const std::string& name, std::uint32_t rate, std::size_t frames,
                      std::uint32_t seed, Bytes& samples) {
  samples = fixtures::dsd::randomBytes(frames * 4, seed);
  const std::string path = dir.file(name);
  fixtures::writeFile(path, fixtures::wave::pcm(2, rate, 16, samples));
  return path;
}

// Checks the half-open range [from, to).
bool allEqual(const Bytes& b, std::size_t from, std::size_t to, std::uint8_t value) {
  return std::all_of(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to),
                     [&](std::uint8_t v) { return v == value; });
}

// Three 44.1 kHz files of 5000, 777 and 3001 frames; the output must be the blank, the three files
// with no gap, then zeros.
TEST(ProbeHost, PcmFilesJoinIntoOneStreamAfterTheIntroBlank) {
  fixtures::TempDir dir;
  Bytes a, b, c;
  const std::vector<std::string> files = {writeWave(dir, "a.wav", 44100, 5000, 1, a),
                                          writeWave(dir, "b.wav", 44100, 777, 2, b),
                                          writeWave(dir, "c.wav", 44100, 3001, 3, c)};
  const HostRun r = runHost(dir, files, "--bits 16 --block 512");
  // 22050 frames of silence at 44.1 kHz, the 500 ms intro blank, at 4 bytes per frame.
  Bytes expected(22050 * 4, 0);
  for (const Bytes* part : {&a, &b, &c}) expected.insert(expected.end(), part->begin(), part->end());
  ASSERT_GE(r.output.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.output.begin()));
  EXPECT_TRUE(allEqual(r.output, expected.size(), r.output.size(), 0));
  // 22050 + 5000 + 777 + 3001 = 30828 frames, 108 past a 512-frame boundary, so 404 frames of
  // padding are expected here.
  EXPECT_LT(r.output.size() - expected.size(), 512u * 4);  // only the rest of the last block
  EXPECT_NE(r.events.find("event=NextTrackStarted value=0 code=0x00000000 track=2"), std::string::npos);
  EXPECT_NE(r.events.find("event=NextTrackStarted value=0 code=0x00000000 track=3"), std::string::npos);
  EXPECT_NE(r.events.find("event=NoMoreTracks"), std::string::npos);
}

// Each of the three DSF fixtures has a different group count and last-group length; stream gathers
// their expected streams in order.
TEST(ProbeHost, DsdFilesJoinNativelyAndAsDopWithUnbrokenMarkers) {
  fixtures::TempDir dir;
  std::vector<std::string> files;
  Bytes stream;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    fixtures::dsd::DsfOptions options;
    options.groups = 1 + static_cast<int>(seed);
    options.lastUsed = 1000 * seed;
    options.seed = seed;
    const auto fixture = fixtures::dsd::dsf(options);
    files.push_back(dir.file("t" + std::to_string(seed) + ".dsf"));
    fixtures::writeFile(files.back(), fixture.file);
    stream.insert(stream.end(), fixture.stream.begin(), fixture.stream.end());
  }
  // Native: 88200 blank bytes per channel of DSD silence, then the streams back to back.
  const HostRun native = runHost(dir, files, "--dsd native");
  // 88200 blank bytes for each of the two channels.
  const std::size_t blank = 88200 * 2;
  ASSERT_GE(native.output.size(), blank + stream.size());
  EXPECT_TRUE(allEqual(native.output, 0, blank, 0x69));
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), native.output.begin() + static_cast<long>(blank)));
  EXPECT_TRUE(allEqual(native.output, blank + stream.size(), native.output.size(), 0x69));

  // DoP in 24-bit words: markers alternate over the whole output, joins and silence included.
  const HostRun dop = runHost(dir, files, "--dsd dop --bits 24 --block 1000");
  // A 24-bit stereo DoP frame is 6 bytes; the top byte of each little-endian sample holds the
  // marker, 0x05 on even frames and 0xFA on odd ones, counting from the first frame of the output.
  const std::size_t frames = dop.output.size() / 6;
  bool alternate = true;
  Bytes decoded;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::uint8_t* frame = &dop.output[f * 6];
    const std::uint8_t marker = f % 2 == 0 ? 0x05 : 0xFA;
    alternate &= frame[2] == marker && frame[5] == marker;
    // After the first 88200 frames the data bytes are collected until the expected stream is
    // complete, so trailing silence is not added; the middle byte of each channel is taken before
    // its low byte, one byte per channel in turn.
    if (f >= 88200 && decoded.size() < stream.size())
      decoded.insert(decoded.end(), {frame[1], frame[4], frame[0], frame[3]});
  }
  EXPECT_TRUE(alternate);
  EXPECT_EQ(decoded, stream);
}

// a at 44.1 kHz is followed by b at 48 kHz, so the host must finish the current block, play a new
// blank and then b.
TEST(ProbeHost, FormatChangeEndsTheBlockInSilenceAndStartsAfterANewBlank) {
  fixtures::TempDir dir;
  Bytes a, b;
  const std::vector<std::string> files = {writeWave(dir, "a.wav", 44100, 300, 1, a),
                                          writeWave(dir, "b.wav", 48000, 2000, 2, b)};
  const HostRun r = runHost(dir, files, "--bits 16 --block 512");
  // (22050 + 300) = 22350 frames rounded up to a multiple of 512 is 22528 frames, 90112 bytes.
  const std::size_t firstBlocks = (22050 + 300 + 511) / 512 * 512 * 4;  // blank, a, silence to the block's end
  ASSERT_GE(r.output.size(), firstBlocks + 24000 * 4 + b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), r.output.begin() + 22050 * 4));
  EXPECT_TRUE(allEqual(r.output, 22050 * 4 + a.size(), firstBlocks, 0));
  EXPECT_TRUE(allEqual(r.output, firstBlocks, firstBlocks + 24000 * 4, 0));  // 500 ms at 48 kHz
  EXPECT_TRUE(std::equal(b.begin(), b.end(), r.output.begin() + static_cast<long>(firstBlocks + 24000 * 4)));
  const auto preload = r.events.find("event=PreloadRequest value=0 code=0x00000000 track=2");
  const auto restart = r.events.find("event=RestartRequired value=0 code=0x00000000 track=2");
  ASSERT_NE(preload, std::string::npos);
  ASSERT_NE(restart, std::string::npos);
  // The preload request for the second track must come before the restart it leads to.
  EXPECT_LT(preload, restart);
}

// The middle file cannot be parsed, so an Error event is expected and a and b must follow each
// other as if it were absent.
TEST(ProbeHost, BrokenFileInTheMiddleIsDroppedWithItsErrorAndPlaybackGoesOn) {
  fixtures::TempDir dir;
  Bytes a, b;
  const std::string broken = dir.file("broken.wav");
  fixtures::writeFile(broken, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  const std::vector<std::string> files = {writeWave(dir, "a.wav", 44100, 1000, 1, a), broken,
                                          writeWave(dir, "b.wav", 44100, 1000, 2, b)};
  const HostRun r = runHost(dir, files, "--bits 16 --block 256");
  EXPECT_NE(r.events.find("event=Error value=0 code=0x80030300"), std::string::npos);  // no fmt/data chunk
  Bytes expected(22050 * 4, 0);
  expected.insert(expected.end(), a.begin(), a.end());
  expected.insert(expected.end(), b.begin(), b.end());
  ASSERT_GE(r.output.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.output.begin()));
}

}  // namespace
