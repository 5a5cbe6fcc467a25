// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFile.h"
#include "EngineHarness.h"
#include "contract/ErrorCode.h"
#include "fixtures/dsd/SigmaDelta.h"
#include "fixtures/dsd/ToneAnalysis.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

using namespace enginetest;
using fixtures::dsd::ModulatorOptions;
using fixtures::dsd::toDb;

// Neither native DSD nor DoP for DSD128 (352.8 kHz); the second not even DoP for DSD64.
const char* kDrivers = R"(
[Upto192]
backend = virtual
dsd = no
rates = 44100,48000,88200,96000,176400,192000
clock = fast
capture = @CAPTURE@/upto192

[Upto96]
backend = virtual
dsd = no
rates = 44100,48000,88200,96000
clock = fast
capture = @CAPTURE@/upto96

[Full]
backend = virtual
clock = fast
capture = @CAPTURE@/full

[No88]
backend = virtual
rates = 44100,48000,96000,192000
clock = fast
capture = @CAPTURE@/no88

[Upto96RealTime]
backend = virtual
dsd = no
rates = 44100,48000,88200,96000
capture = @CAPTURE@/realtime
)";

std::string writeDff(const fixtures::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& stream,
                     std::uint32_t rate) {
  const std::string path = dir.file(name);
  fixtures::writeFile(path, fixtures::dsd::dffOf(stream, rate, 2));
  return path;
}

// Int32 little-endian stereo frames as floats.
std::vector<float> samples(const Capture& c) {
  std::vector<float> out(c.data.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int32_t v = 0;
    std::memcpy(&v, &c.data[i * 4], 4);
    out[i] = static_cast<float>(v / 2147483648.0);
  }
  return out;
}

// The first frame after the intro blank.
std::size_t firstSound(const std::vector<float>& pcm) {
  std::size_t i = 0;
  while (i < pcm.size() && pcm[i] == 0.0f) ++i;
  return i / 2;
}

Capture playOne(EngineHarness& h, const char* driver, DsdOutput mode, const std::string& path,
                const std::string& folder) {
  IOutputEngine& e = h.engine();
  EXPECT_EQ(e.setOutputSettings(driver, false, 0, mode), 0);
  EXPECT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  EXPECT_EQ(e.play(0, trackId(1)), 0);
  EXPECT_TRUE(h.waitFor(NoMoreTracks));
  EXPECT_EQ(e.stop(), 0);
  const auto files = captures(h.captureDir() + "/" + folder);
  if (files.size() != 1) {
    ADD_FAILURE() << "expected one capture in " << folder;
    return {};
  }
  return readCapture(files[0]);
}

struct DsdPcmCase {
  const char* name;
  const char* driver;
  const char* folder;  // its capture folder
  DsdOutput mode;
  std::uint32_t dsdRate;
  std::uint32_t deviceRate;
  const char* pathText;
};

void PrintTo(const DsdPcmCase& c, std::ostream* os) { *os << c.name << " on " << c.driver; }

class DsdAsPcm : public ::testing::TestWithParam<DsdPcmCase> {};

// DSD the device cannot take as DSD (or that the user wants as PCM) plays as
// PCM at the highest 44.1 kHz-family rate offered, at its level, and the
// signal path says so.
TEST_P(DsdAsPcm, PlaysAsPcmAtTheLevelOfTheSource) {
  const auto& c = GetParam();
  EngineHarness h(kDrivers);
  const auto stream = fixtures::dsd::sigmaDelta({{1000, 0.5}}, ModulatorOptions{.rate = c.dsdRate, .seconds = 0.6});
  const std::string path = writeDff(h.dir(), "a.dff", stream, c.dsdRate);
  const Capture capture = playOne(h, c.driver, c.mode, path, c.folder);
  ASSERT_FALSE(capture.dsd);
  EXPECT_EQ(capture.rate, c.deviceRate);
  EXPECT_TRUE(h.errors().empty());
  const auto pcm = samples(capture);
  const std::size_t start = firstSound(pcm);
  const std::size_t frames = pcm.size() / 2;
  ASSERT_GT(frames, start + c.deviceRate / 2);
  // 0.4 s of tone, 0.1 s in: whole cycles, clear of the filters' start.
  const double level =
      fixtures::dsd::toneAmplitude(pcm, 2, 1, c.deviceRate, 1000, start + c.deviceRate / 10, c.deviceRate * 4 / 10);
  EXPECT_NEAR(toDb(level / 0.5), 0.0, 0.1);
  signalPath_t p{};
  ASSERT_TRUE(h.engine().getSignalPath(p));
  EXPECT_NE(std::string(p.text).find(c.pathText), std::string::npos) << p.text;
  EXPECT_FALSE(p.bitPerfect);
}

INSTANTIATE_TEST_SUITE_P(Devices, DsdAsPcm,
                         ::testing::Values(DsdPcmCase{"Dsd128NoDopRate", "Upto192", "upto192", DsdOutput::Dop, 5644800,
                                                      176400, "DSD128 \u2192 PCM 176.4 kHz 24-bit (converted)"},
                                           DsdPcmCase{"Dsd64NativeWantedNoDsd", "Upto96", "upto96", DsdOutput::Native,
                                                      2822400, 88200, "DSD64 \u2192 PCM 88.2 kHz 24-bit (converted)"},
                                           DsdPcmCase{"PcmChosen", "Full", "full", DsdOutput::Pcm, 2822400, 352800,
                                                      "DSD64 \u2192 PCM 352.8 kHz 24-bit (converted)"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Two DSD files cut from one modulated tone play as one session, with no
// gap and no step at the join.
TEST(DsdAsPcmGapless, TwoFilesOfOneRateJoin) {
  EngineHarness h(kDrivers);
  const auto stream = fixtures::dsd::sigmaDelta({{1000, 0.5}}, ModulatorOptions{.rate = 5644800, .seconds = 0.8});
  const std::size_t half = stream.size() / 4 * 2;  // whole stereo frames
  const std::string a = writeDff(h.dir(), "a.dff", {stream.begin(), stream.begin() + static_cast<long>(half)}, 5644800);
  const std::string b = writeDff(h.dir(), "b.dff", {stream.begin() + static_cast<long>(half), stream.end()}, 5644800);
  IOutputEngine& e = h.engine();
  e.setSuccessorAnswers(true);
  ASSERT_EQ(e.setOutputSettings("Upto192", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(a, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_EQ(e.prepare(b, EngineHarness::callback(), trackId(2)), 0);
  e.noSuccessor();
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_EQ(h.count(NextTrackStarted), 1);
  EXPECT_EQ(h.count(RestartRequired), 0);
  const auto files = captures(h.captureDir() + "/upto192");
  ASSERT_EQ(files.size(), 1u);
  const auto pcm = samples(readCapture(files[0]));
  const std::size_t start = firstSound(pcm);
  const std::size_t join = start + 176400 * 4 / 10;
  ASSERT_GT(pcm.size() / 2, join + 17640);
  // 20 ms windows (whole cycles) across the join keep the tone's level.
  for (std::size_t at = join - 3528 * 2; at <= join + 3528; at += 3528) {
    const double level = fixtures::dsd::toneAmplitude(pcm, 2, 0, 176400, 1000, at, 3528);
    EXPECT_NEAR(toDb(level / 0.5), 0.0, 0.2) << "window at " << at - start;
  }
}

// Plays the files as one gapless session (all prepared before the device
// starts) and gives its capture.
Capture playJoined(EngineHarness& h, const char* driver, const char* folder, DsdOutput mode, bool resample,
                   const std::vector<std::string>& paths) {
  IOutputEngine& e = h.engine();
  e.setSuccessorAnswers(true);
  e.setResampling(resample);
  EXPECT_EQ(e.setOutputSettings(driver, false, 0, mode), 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(e.prepare(paths[i], EngineHarness::callback(), trackId(static_cast<int>(i) + 1)), 0);
  }
  EXPECT_EQ(e.play(0, trackId(1)), 0);
  e.noSuccessor();
  EXPECT_TRUE(h.waitFor(NoMoreTracks));
  EXPECT_EQ(e.stop(), 0);
  EXPECT_EQ(h.count(NextTrackStarted), static_cast<int>(paths.size()) - 1);
  EXPECT_EQ(h.count(RestartRequired), 0);
  EXPECT_TRUE(h.errors().empty());
  const auto files = captures(h.captureDir() + "/" + folder);
  if (files.size() != 1) {
    ADD_FAILURE() << "expected one capture in " << folder;
    return {};
  }
  return readCapture(files[0]);
}

struct JoinCase {
  const char* name;
  const char* driver;
  const char* folder;
  DsdOutput mode;
  std::uint32_t dsdRate;  // 0: a PCM file at 88.2 kHz, resampled
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name << " on " << c.driver; }

class ExactJoin : public ::testing::TestWithParam<JoinCase> {};

// One stream cut in two at a point no block or filter length divides: the
// two files played gaplessly give, integer for integer, what the uncut file
// gives. Filters restarted or flushed at the join would show there.
TEST_P(ExactJoin, TwoCutFilesConvertLikeTheUncutOne) {
  const auto& c = GetParam();
  // Whole frames, a point no block or filter length divides.
  std::vector<std::uint8_t> stream;
  std::size_t split = 0;
  if (c.dsdRate != 0) {
    stream =
        fixtures::dsd::sigmaDelta({{997, 0.25}, {15000, 0.1}}, ModulatorOptions{.rate = c.dsdRate, .seconds = 0.7});
    split = 2 * (stream.size() / 2 * 4 / 10 + 1001);
  } else {
    const std::size_t frames = 61739;
    stream.resize(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / 88200.0;
      const auto v = static_cast<std::int16_t>(
          std::lround(12000.0 * std::sin(2 * M_PI * 997.0 * t) + 4000.0 * std::sin(2 * M_PI * 15000.0 * t)));
      for (int ch = 0; ch < 2; ++ch) std::memcpy(&stream[i * 4 + static_cast<std::size_t>(ch) * 2], &v, 2);
    }
    split = 27001 * 4;
  }
  // One engine at a time: each run has its own.
  const auto run = [&](const std::vector<std::pair<std::size_t, std::size_t>>& parts) {
    EngineHarness h(kDrivers);
    std::vector<std::string> paths;
    for (const auto& [from, to] : parts) {
      const std::vector<std::uint8_t> piece(stream.begin() + static_cast<long>(from),
                                            stream.begin() + static_cast<long>(to));
      const std::string path = h.dir().file(std::to_string(paths.size()) + (c.dsdRate != 0 ? ".dsf" : ".wav"));
      fixtures::writeFile(
          path, c.dsdRate != 0 ? fixtures::dsd::dsfOf(piece, c.dsdRate, 2) : fixtures::wave::pcm(2, 88200, 16, piece));
      paths.push_back(path);
    }
    return playJoined(h, c.driver, c.folder, c.mode, c.dsdRate == 0, paths);
  };
  const Capture reference = run({{0, stream.size()}});
  const Capture joined = run({{0, split}, {split, stream.size()}});
  ASSERT_FALSE(joined.dsd);
  ASSERT_EQ(joined.rate, reference.rate);
  ASSERT_GT(reference.data.size(), 0u);
  EXPECT_EQ(joined.data.size(), reference.data.size());
  // The first differing frame, if any, says where the join went wrong.
  const std::size_t n = std::min(joined.data.size(), reference.data.size());
  std::size_t differs = 0;
  while (differs < n && joined.data[differs] == reference.data[differs]) ++differs;
  EXPECT_EQ(differs, n) << "first difference at frame " << differs / 8 << " of " << n / 8;
}

INSTANTIATE_TEST_SUITE_P(Streams, ExactJoin,
                         ::testing::Values(JoinCase{"Dsd64To88k", "Upto96", "upto96", DsdOutput::Dop, 2822400},
                                           JoinCase{"Dsd128To176k", "Upto192", "upto192", DsdOutput::Dop, 5644800},
                                           JoinCase{"Dsd64AsPcm352k", "Full", "full", DsdOutput::Pcm, 2822400},
                                           JoinCase{"Pcm88kResampledTo44k", "No88", "no88", DsdOutput::Dop, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A track prepared under one device or mode plays as the device it meets
// needs: converted at the new rate, or not converted at all.
struct SettingCase {
  const char* name;
  std::uint32_t dsdRate;
  const char* firstDriver;  // the session the next track is prepared in
  DsdOutput firstMode;
  const char* driver;  // the device it then plays on
  const char* folder;
  DsdOutput mode;
  bool dsd;            // played as DSD (DoP or native)
  std::uint32_t rate;  // of the converted PCM
};

void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << c.name << ": prepared on " << c.firstDriver << ", played on " << c.driver;
}

class ConversionSettingChange : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ConversionSettingChange, APreparedTrackFollowsTheNewSetting) {
  const auto& c = GetParam();
  EngineHarness h(kDrivers);
  const auto stream = fixtures::dsd::sigmaDelta({{1000, 0.5}}, ModulatorOptions{.rate = c.dsdRate, .seconds = 0.5});
  const std::string first = writeDff(h.dir(), "first.dff", stream, c.dsdRate);
  const std::string second = writeDff(h.dir(), "second.dff", stream, c.dsdRate);
  IOutputEngine& e = h.engine();
  // A first session leaves its conversion in force; the next track is
  // prepared under it, then the device or mode changes before it plays.
  ASSERT_EQ(e.setOutputSettings(c.firstDriver, false, 0, c.firstMode), 0);
  ASSERT_EQ(e.prepare(first, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  ASSERT_EQ(e.prepare(second, EngineHarness::callback(), trackId(2)), 0);
  ASSERT_EQ(e.setOutputSettings(c.driver, false, 0, c.mode), 0);
  ASSERT_EQ(e.play(0, trackId(2)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks, 2));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_TRUE(h.errors().empty());
  signalPath_t p{};
  ASSERT_TRUE(e.getSignalPath(p));
  EXPECT_EQ(std::string(p.text).find("(converted)") == std::string::npos, c.dsd) << p.text;
  const auto files = captures(h.captureDir() + "/" + c.folder);
  ASSERT_FALSE(files.empty());
  const Capture capture = readCapture(files.back());
  // DSD reaches the device natively or as DoP: every frame past the
  // lead-in carries a DoP marker, which converted PCM would not.
  if (c.dsd) {
    if (capture.dsd) return;
    ASSERT_EQ(capture.bits, 32);
    std::size_t frames = 0;
    std::size_t marked = 0;
    for (std::size_t at = 0; at + 8 <= capture.data.size(); at += 8) {
      const std::uint8_t top = capture.data[at + 3];
      if (capture.data[at + 1] == 0 && capture.data[at + 2] == 0 && top == 0) continue;
      ++frames;
      if (top == 0x05 || top == 0xFA) ++marked;
    }
    EXPECT_GT(frames, 10000u);
    EXPECT_EQ(marked, frames);
    return;
  }
  EXPECT_FALSE(capture.dsd);
  EXPECT_EQ(capture.rate, c.rate);
  const auto pcm = samples(capture);
  // The decoder, moved back to the start, plays a moment of silence while
  // its reader catches up: measured from where the tone sets in.
  std::size_t start = 0;
  while (start < pcm.size() && std::abs(pcm[start]) < 0.01f) ++start;
  start /= 2;
  ASSERT_GT(pcm.size() / 2, start + c.rate * 4 / 10);
  // At the wrong rate the tone would sound an octave or two away.
  const double level = fixtures::dsd::toneAmplitude(pcm, 2, 0, c.rate, 1000, start + c.rate / 10, c.rate * 3 / 10);
  EXPECT_NEAR(toDb(level / 0.5), 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ConversionSettingChange,
                         ::testing::Values(SettingCase{"LowerRate", 5644800, "Upto192", DsdOutput::Dop, "Upto96",
                                                       "upto96", DsdOutput::Dop, false, 88200},
                                           SettingCase{"HigherRate", 2822400, "Upto96", DsdOutput::Dop, "Full", "full",
                                                       DsdOutput::Pcm, false, 352800},
                                           SettingCase{"PcmModeToDop", 2822400, "Full", DsdOutput::Pcm, "Full", "full",
                                                       DsdOutput::Dop, true, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A refused PCM rate: refused with the rates the device offers while
// resampling is off; resampled to the same family's nearest rate when on.
TEST(Resampling, OffRefusesWithTheOfferedRatesOnPlaysAtTheNearestRate) {
  EngineHarness h(kDrivers);
  const std::size_t frames = 88200;
  std::vector<std::uint8_t> data(frames * 4);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(
        std::lround(16384.0 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 88200.0)));
    for (int c = 0; c < 2; ++c) std::memcpy(&data[i * 4 + static_cast<std::size_t>(c) * 2], &v, 2);
  }
  const std::string path = h.dir().file("a.wav");
  fixtures::writeFile(path, fixtures::wave::pcm(2, 88200, 16, data));
  IOutputEngine& e = h.engine();

  ASSERT_EQ(e.setOutputSettings("No88", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  EXPECT_NE(e.play(0, trackId(1)), 0);
  EXPECT_EQ(h.errors(),
            std::vector<unsigned>{makeErrorCode(ErrorSource::OutputEngine, DeviceErrors::SampleRateRefused)});
  char detail[128] = {};
  e.getDeviceErrorDetail(detail, sizeof detail);
  EXPECT_STREQ(detail, "the device offers 44.1, 48, 96, 192 kHz");
  e.stop();

  e.setResampling(true);
  const Capture c = playOne(h, "No88", DsdOutput::Dop, path, "no88");
  EXPECT_EQ(c.rate, 44100u);
  const auto pcm = samples(c);
  const std::size_t start = firstSound(pcm);
  ASSERT_GT(pcm.size() / 2, start + 44100 * 8 / 10);
  const double level = fixtures::dsd::toneAmplitude(pcm, 2, 0, 44100, 1000, start + 4410, 22050);
  EXPECT_NEAR(toDb(level / 0.5), -1.0, 0.05);
  const auto d = fixtures::dsd::distortion(pcm, 2, 0, 44100, 1000, start + 4410);
  std::printf("resampled 88.2 -> 44.1 kHz: THD+N %.1f dB\n", d.thdnDb);
  EXPECT_LT(d.thdnDb, -85.0);  // a 16-bit source's own floor is near -92 dB
  signalPath_t p{};
  ASSERT_TRUE(e.getSignalPath(p));
  EXPECT_NE(std::string(p.text).find("88.2 kHz 16-bit \u2192 44.1 kHz (resampled)"), std::string::npos) << p.text;
}

// Second k of the file carries kSecondTones[k], so where a stretch of the
// capture came from is heard in its frequency.
constexpr double kSecondTones[] = {1000, 2000, 3000};
constexpr std::uint32_t kToneRate = 88200;
constexpr std::size_t kWindow = kToneRate / 100;  // 10 ms: whole cycles of each tone

std::string writeSteppedDff(const fixtures::TempDir& dir) {
  std::vector<std::uint8_t> stream;
  std::uint32_t seed = 1;
  for (double f : kSecondTones) {
    const auto part =
        fixtures::dsd::sigmaDelta({{f, 0.5}}, ModulatorOptions{.rate = 2822400, .seconds = 1.0, .seed = seed++});
    stream.insert(stream.end(), part.begin(), part.end());
  }
  return writeDff(dir, "stepped.dff", stream, 2822400);
}

// Each 10 ms window of the capture as the second of the file it plays, -1
// for silence (a pause), -2 for anything else (a join between seconds).
std::vector<int> secondsHeard(const std::vector<float>& pcm) {
  std::vector<int> heard;
  for (std::size_t at = 0; at + kWindow <= pcm.size() / 2; at += kWindow) {
    bool silent = true;
    for (std::size_t i = at * 2; i < (at + kWindow) * 2 && silent; ++i) silent = pcm[i] == 0.0f;
    if (silent) {
      heard.push_back(-1);
      continue;
    }
    int which = -2;
    for (int k = 0; k < 3; ++k) {
      // The tone at its level, and the window holds little else.
      if (std::abs(toDb(fixtures::dsd::toneAmplitude(pcm, 2, 0, kToneRate, kSecondTones[k], at, kWindow) / 0.5)) < 0.5)
        which = k;
    }
    heard.push_back(which);
  }
  return heard;
}

// Runs of equal labels: (label, windows).
std::vector<std::pair<int, std::size_t>> runs(const std::vector<int>& labels) {
  std::vector<std::pair<int, std::size_t>> out;
  for (int l : labels) {
    if (out.empty() || out.back().first != l) out.push_back({l, 0});
    ++out.back().second;
  }
  return out;
}

std::string describe(const std::vector<std::pair<int, std::size_t>>& r) {
  std::string s;
  for (const auto& [label, n] : r) s += std::to_string(label) + "x" + std::to_string(n) + " ";
  return s;
}

// Drops the joins between seconds, and after a seek the cut with the
// filters' few ms of settling from rest: windows straddling a change match no
// tone, and a cut followed at once by the settling can take three.
std::vector<std::pair<int, std::size_t>> withoutJoins(const std::vector<std::pair<int, std::size_t>>& r) {
  std::vector<std::pair<int, std::size_t>> out;
  for (const auto& run : r) {
    if (run.first == -2 && run.second <= 3) continue;
    if (!out.empty() && out.back().first == run.first) {
      out.back().second += run.second;
    } else {
      out.push_back(run);
    }
  }
  return out;
}

// The capture with the device's dry spells cut out: runs of frames where
// every sample is exactly zero, longer than a tone ever holds zero. A
// real-time device plays them whenever the conversion falls behind (after a
// seek, and now and then on a loaded machine); they straddle the 10 ms
// windows unpredictably. `longest` gets the longest cut, in frames.
std::vector<float> withoutDrySpells(const std::vector<float>& pcm, std::size_t& longest) {
  constexpr std::size_t kShortest = 32;
  std::vector<float> out;
  out.reserve(pcm.size());
  longest = 0;
  const std::size_t frames = pcm.size() / 2;
  for (std::size_t f = 0; f < frames;) {
    std::size_t end = f;
    while (end < frames && pcm[end * 2] == 0.0f && pcm[end * 2 + 1] == 0.0f) ++end;
    if (end - f >= kShortest) {
      longest = std::max(longest, end - f);
    } else {
      if (end == f) ++end;
      out.insert(out.end(), pcm.begin() + static_cast<long>(f * 2), pcm.begin() + static_cast<long>(end * 2));
    }
    f = end;
  }
  return out;
}

std::vector<float> playedCapture(EngineHarness& h) {
  const auto files = captures(h.captureDir() + "/realtime");
  if (files.size() != 1) {
    ADD_FAILURE() << "expected one capture";
    return {};
  }
  return samples(readCapture(files[0]));
}

// A seek while the device plays drops what conversion had queued: the next
// thing heard is the sought second, played to the end.
TEST(ConvertedDsdControls, SeekWhilePlayingContinuesFromTheSoughtSecond) {
  EngineHarness h(kDrivers);
  const std::string path = writeSteppedDff(h.dir());
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Upto96RealTime", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  // Timed from the first converted frames, past the intro blank.
  ASSERT_TRUE(h.waitFor(PlayTime));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(e.seek(2), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_TRUE(h.errors().empty());
  const auto pcm = playedCapture(h);
  const std::size_t start = firstSound(pcm);
  std::size_t longestDry = 0;
  const auto audible = withoutDrySpells({pcm.begin() + static_cast<long>(start * 2), pcm.end()}, longestDry);
  const auto heard = withoutJoins(runs(secondsHeard(audible)));
  // Some of second 0 (at most the 0.4 s played before the seek, plus the
  // device's queue), then all of second 2; the trailing window may be short
  // or hold the converter's tail.
  ASSERT_GE(heard.size(), 2u) << describe(heard);
  EXPECT_EQ(heard[0].first, 0) << describe(heard);
  EXPECT_LT(heard[0].second, 70u) << describe(heard);
  // The device may run dry while the decoder refills from the new place;
  // the bound leaves room for a sanitizer's slowdown on a busy machine.
  EXPECT_LT(longestDry, kToneRate) << "frames";
  EXPECT_EQ(heard[1].first, 2) << describe(heard);
  EXPECT_NEAR(static_cast<double>(heard[1].second), 100.0, 2.0) << describe(heard);
  for (std::size_t i = 2; i < heard.size(); ++i) EXPECT_NE(heard[i].first, 1) << describe(heard);
}

// A pause is heard as silence and the track goes on where it stopped; a
// seek made while paused is heard straight after the resume, with nothing
// of what had been converted before it.
TEST(ConvertedDsdControls, PauseResumesInPlaceAndASeekWhilePausedStartsAtItsSecond) {
  EngineHarness h(kDrivers);
  const std::string path = writeSteppedDff(h.dir());
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Upto96RealTime", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(PlayTime));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(e.pause(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(e.resume(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(e.pause(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(e.seek(2), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(e.resume(), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_TRUE(h.errors().empty());
  const auto pcm = playedCapture(h);
  const std::size_t start = firstSound(pcm);
  const auto heard = withoutJoins(runs(secondsHeard({pcm.begin() + static_cast<long>(start * 2), pcm.end()})));
  // 0 ... silence ... 0 (then maybe 1) ... silence ... 2 to its end.
  ASSERT_GE(heard.size(), 5u) << describe(heard);
  EXPECT_EQ(heard[0].first, 0) << describe(heard);
  EXPECT_EQ(heard[1].first, -1) << describe(heard);
  EXPECT_GE(heard[1].second, 20u) << describe(heard);
  EXPECT_EQ(heard[2].first, 0) << describe(heard);
  std::size_t i = 3;
  std::size_t beforeSeek = heard[0].second + heard[2].second;
  if (heard[i].first == 1) beforeSeek += heard[i++].second;
  // Both played stretches of the first second join without loss or repeat:
  // the first second is heard whole if the second pause came after it.
  if (i == 4) {
    EXPECT_NEAR(static_cast<double>(heard[0].second + heard[2].second), 100.0, 2.0) << describe(heard);
  }
  EXPECT_LT(beforeSeek, 200u) << describe(heard);
  ASSERT_GE(heard.size(), i + 2) << describe(heard);
  EXPECT_EQ(heard[i].first, -1) << describe(heard);
  EXPECT_EQ(heard[i + 1].first, 2) << describe(heard);
  EXPECT_NEAR(static_cast<double>(heard[i + 1].second), 100.0, 2.0) << describe(heard);
}

// Expand to RAM: the whole file is loaded before the device starts and the
// conversion reads from memory; the converted track is heard whole, in
// order, at its level.
TEST(ConvertedDsdControls, ExpandToRamPlaysTheWholeConvertedTrack) {
  EngineHarness h(kDrivers);
  const std::string path = writeSteppedDff(h.dir());
  const Capture c = [&] {
    IOutputEngine& e = h.engine();
    EXPECT_EQ(e.setOutputSettings("Upto96", true, 100'000'000, DsdOutput::Dop), 0);
    EXPECT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
    EXPECT_EQ(e.play(0, trackId(1)), 0);
    // In this mode the track's end is its last word.
    EXPECT_TRUE(h.waitFor(TrackFinished));
    EXPECT_EQ(e.stop(), 0);
    const auto files = captures(h.captureDir() + "/upto96");
    return files.size() == 1 ? readCapture(files[0]) : Capture{};
  }();
  EXPECT_TRUE(h.errors().empty());
  EXPECT_EQ(h.count(RamLoadCompleted), 1);
  ASSERT_FALSE(c.dsd);
  EXPECT_EQ(c.rate, kToneRate);
  const auto pcm = samples(c);
  const std::size_t start = firstSound(pcm);
  const auto heard = withoutJoins(runs(secondsHeard({pcm.begin() + static_cast<long>(start * 2), pcm.end()})));
  ASSERT_GE(heard.size(), 3u) << describe(heard);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(heard[static_cast<std::size_t>(k)].first, k) << describe(heard);
    // Each second whole, give or take the windows straddling its joins.
    EXPECT_NEAR(static_cast<double>(heard[static_cast<std::size_t>(k)].second), 100.0, 2.0) << describe(heard);
  }
  // Then silence: nothing of the track comes twice.
  for (std::size_t i = 3; i < heard.size(); ++i) EXPECT_LT(heard[i].first, 0) << describe(heard);
}

}  // namespace
