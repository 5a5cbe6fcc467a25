// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "CaptureFile.h"
#include "EngineHarness.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;

// Each device captures to its own subfolder, so a test can tell which device got the audio.
// FastDoP and HighDoP set dsd = no, and HighDoP's rates are 22579200 / 16 and 45158400 / 16.
const char* kDrivers = R"(
[Fast]
backend = virtual
clock = fast
capture = @CAPTURE@/fast

[RealTime]
backend = virtual
capture = @CAPTURE@/realtime

[FastDoP]
backend = virtual
dsd = no
clock = fast
capture = @CAPTURE@/dop

[HighDsd]
backend = virtual
dsdRates = 22579200,45158400
clock = fast
capture = @CAPTURE@/high

[HighDoP]
backend = virtual
dsd = no
rates = 1411200,2822400
clock = fast
capture = @CAPTURE@/highdop

[WithVolume]
backend = virtual
volumeControl = yes
clock = fast
capture = @CAPTURE@/volume
)";

// 16-bit stereo samples widened into the 32-bit device container.
Bytes widened16(const Bytes& data) {
  // Each little-endian 16-bit sample becomes the top half of a 32-bit word: bytes 34 12 become 00
  // 00 34 12. A trailing odd byte is dropped.
  Bytes out;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    out.insert(out.end(), {0, 0, data[i], data[i + 1]});
  }
  return out;
}

struct WaveFile {
  std::string path;
  Bytes samples;
};

WaveFile wave(const fixtures::TempDir& dir, const std::string& name, std::uint32_t rate, std::size_t frames,
              std::uint32_t seed) {
  // frames * 4 bytes is 2 channels of 2 bytes each, filled from the seeded random source.
  WaveFile w{dir.file(name), fixtures::dsd::randomBytes(frames * 4, seed)};
  fixtures::writeFile(w.path, fixtures::wave::pcm(2, rate, 16, w.samples));
  return w;
}

// Throws unless the folder holds exactly one capture, since the tests compare a single file.
Capture onlyCapture(const std::string& folder) {
  const auto files = captures(folder);
  if (files.size() != 1) throw std::runtime_error("expected one capture in " + folder);
  return readCapture(files[0]);
}

// The capture holds the intro blank, then exactly the source, then silence.
void expectBlankThenAudio(const Bytes& captured, std::size_t blankBytes, const Bytes& audio, std::uint8_t fill) {
  // An ASSERT failure inside this void helper returns only from the helper. The test itself goes
  // on.
  ASSERT_GE(captured.size(), blankBytes + audio.size());
  EXPECT_TRUE(std::all_of(captured.begin(), captured.begin() + static_cast<long>(blankBytes),
                          [&](std::uint8_t b) { return b == fill; }));
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), captured.begin() + static_cast<long>(blankBytes)));
  // After the audio, only fill bytes may follow, up to the end of the capture.
  EXPECT_TRUE(std::all_of(captured.begin() + static_cast<long>(blankBytes + audio.size()), captured.end(),
                          [&](std::uint8_t b) { return b == fill; }));
}

TEST(EnginePlayback, PcmCaptureIsTheSourceWidenedBitForBit) {
  EngineHarness h(kDrivers);
  const WaveFile w = wave(h.dir(), "a.wav", 44100, 10'000, 11);
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Fast", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(w.path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  // play announces the started track, with its id.
  const auto events = h.events();
  // Looks for the first PreloadRequest that carries an id. Id-less ones are skipped.
  const auto preload = std::find_if(events.begin(), events.end(),
                                    [](const EngineEvent& ev) { return ev.state == PreloadRequest && ev.hasId; });
  ASSERT_NE(preload, events.end());
  EXPECT_EQ(preload->id, trackId(1));
  const Capture c = onlyCapture(h.captureDir() + "/fast");
  // 22050 frames, which is 500 ms at 44100 Hz, times 2 channels times 4 bytes gives 176400 zero
  // bytes.
  expectBlankThenAudio(c.data, 22050 * 8, widened16(w.samples), 0);
}

TEST(EnginePlayback, NativeDsdCaptureIsTheSourceStream) {
  EngineHarness h(kDrivers);
  fixtures::dsd::DsfOptions options;
  options.groups = 3;
  options.lastUsed = 1000;
  const auto fixture = fixtures::dsd::dsf(options);
  const std::string path = h.dir().file("a.dsf");
  fixtures::writeFile(path, fixture.file);
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Fast", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  const Capture c = onlyCapture(h.captureDir() + "/fast");
  ASSERT_TRUE(c.dsd);
  // 500 ms of blank at rate/16 frames, counted in stream bytes per channel.
  expectBlankThenAudio(c.data, 88200 * 2, fixture.stream, 0x69);
}

TEST(EnginePlayback, DopCaptureDecodesBackWithUnbrokenMarkers) {
  EngineHarness h(kDrivers);
  fixtures::dsd::DsfOptions options;
  options.groups = 2;
  const auto fixture = fixtures::dsd::dsf(options);
  const std::string path = h.dir().file("a.dsf");
  fixtures::writeFile(path, fixture.file);
  IOutputEngine& e = h.engine();
  // FastDoP has dsd = no, so even with Native asked for, the stream reaches the device as DoP:
  // 2822400 / 16 = 176400 Hz, 32-bit.
  ASSERT_EQ(e.setOutputSettings("FastDoP", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  const Capture c = onlyCapture(h.captureDir() + "/dop");
  ASSERT_EQ(c.bits, 32);
  ASSERT_EQ(c.rate, 176400u);
  // Each frame is 8 bytes, a 32-bit word per channel.
  const std::size_t frames = c.data.size() / 8;
  Bytes stream;
  bool markersAlternate = true;
  std::size_t audioFrames = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::uint8_t* left = &c.data[f * 8];
    const std::uint8_t* right = left + 4;
    // Markers are checked from the first captured frame, blank included, alternating by frame
    // index.
    const std::uint8_t marker = (f % 2 == 0) ? 0x05 : 0xFA;
    markersAlternate &= left[3] == marker && right[3] == marker;
    // Skips 88200 frames, which is 500 ms at 176400 Hz. Each audio frame gives 4 stream bytes, and
    // collection stops at the fixture's size, so end padding is ignored.
    if (f >= 88200 && audioFrames * 4 < fixture.stream.size()) {
      // 32-bit DoP word: 0x00, newer byte, older byte, marker.
      stream.insert(stream.end(), {left[2], right[2], left[1], right[1]});
      ++audioFrames;
    }
  }
  EXPECT_TRUE(markersAlternate);
  EXPECT_EQ(stream, fixture.stream);
}

// DSD512 and DSD1024 from both containers, native and as DoP at the DSD rate
// / 16: after the blank the capture carries exactly the file's stream.
struct HighRateCase {
  const char* name;
  bool dff;
  std::uint32_t rate;
  bool native;
};

void PrintTo(const HighRateCase& c, std::ostream* os) { *os << c.name << " (" << c.rate << " Hz)"; }

class HighRateDsd : public ::testing::TestWithParam<HighRateCase> {};

TEST_P(HighRateDsd, CaptureCarriesTheSourceBits) {
  const HighRateCase& hc = GetParam();
  EngineHarness h(kDrivers);
  fixtures::dsd::Fixture fixture;
  if (hc.dff) {
    fixtures::dsd::DffOptions options;
    options.rate = hc.rate;
    fixture = fixtures::dsd::dff(options);
  } else {
    fixtures::dsd::DsfOptions options;
    options.rate = hc.rate;
    options.lastUsed = 3000;
    fixture = fixtures::dsd::dsf(options);
  }
  const std::string path = h.dir().file(hc.dff ? "a.dff" : "a.dsf");
  fixtures::writeFile(path, fixture.file);
  IOutputEngine& e = h.engine();
  // Native asks for HighDsd, which lists both DSD rates. Otherwise HighDoP is used, whose PCM
  // rates are the two DSD rates / 16.
  ASSERT_EQ(e.setOutputSettings(hc.native ? "HighDsd" : "HighDoP", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_TRUE(h.errors().empty());
  const Capture c = onlyCapture(h.captureDir() + (hc.native ? "/high" : "/highdop"));
  // 500 ms of blank, in rate / 16 units: stream bytes per channel, or DoP frames.
  const std::size_t blankUnits = hc.rate / 16 / 2;
  if (hc.native) {
    ASSERT_TRUE(c.dsd);
    EXPECT_EQ(c.rate, hc.rate);
    expectBlankThenAudio(c.data, blankUnits * 2, fixture.stream, 0x69);
    return;
  }
  ASSERT_EQ(c.bits, 32);
  EXPECT_EQ(c.rate, hc.rate / 16);
  Bytes stream;
  bool markersAlternate = true;
  for (std::size_t f = 0; f < c.data.size() / 8; ++f) {
    const std::uint8_t* left = &c.data[f * 8];
    const std::uint8_t* right = left + 4;
    const std::uint8_t marker = (f % 2 == 0) ? 0x05 : 0xFA;
    markersAlternate &= left[3] == marker && right[3] == marker;
    // Frames after the blank add 4 bytes each until the fixture's length is reached. Later padding
    // frames only count toward the marker check.
    if (f >= blankUnits && stream.size() < fixture.stream.size())
      stream.insert(stream.end(), {left[2], right[2], left[1], right[1]});
  }
  EXPECT_TRUE(markersAlternate);
  EXPECT_EQ(stream, fixture.stream);
}

// Six of the eight container, rate and output combinations are instantiated.
INSTANTIATE_TEST_SUITE_P(Rates, HighRateDsd,
                         ::testing::Values(HighRateCase{"dsf512_native", false, 22579200, true},
                                           HighRateCase{"dff512_native", true, 22579200, true},
                                           HighRateCase{"dsf512_dop", false, 22579200, false},
                                           HighRateCase{"dff512_dop", true, 22579200, false},
                                           HighRateCase{"dsf1024_native", false, 45158400, true},
                                           HighRateCase{"dff1024_dop", true, 45158400, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EnginePlayback, SameFormatFilesMakeOneCaptureWithoutAGap) {
  EngineHarness h(kDrivers);
  // Long enough that the answer to each PreloadRequest comes in time even on a busy machine.
  const std::vector<WaveFile> files = {wave(h.dir(), "1.wav", 44100, 22050, 1), wave(h.dir(), "2.wav", 44100, 22051, 2),
                                       wave(h.dir(), "3.wav", 44100, 5003, 3)};
  IOutputEngine& e = h.engine();
  // RealTime has no clock line, unlike the other devices.
  ASSERT_EQ(e.setOutputSettings("RealTime", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(files[0].path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  // The player answers each PreloadRequest with the next file, as it would.
  for (int next = 1; next < 3; ++next) {
    // waitFor counts all PreloadRequests so far. The loop answers the first request with track 2
    // and the second with track 3.
    ASSERT_TRUE(h.waitFor(PreloadRequest, next));
    ASSERT_EQ(e.prepare(files[next].path, EngineHarness::callback(), trackId(next + 1)), 0);
  }
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  // Two starts: one into track 2 and one into track 3.
  EXPECT_EQ(h.count(NextTrackStarted), 2);
  Bytes audio;
  for (const auto& f : files) {
    const Bytes w = widened16(f.samples);
    audio.insert(audio.end(), w.begin(), w.end());
  }
  const auto paths = captures(h.captureDir() + "/realtime");
  ASSERT_EQ(paths.size(), 1u);
  // All three tracks sit in one capture, with only the one 500 ms blank before track 1.
  expectBlankThenAudio(readCapture(paths[0]).data, 22050 * 8, audio, 0);
}

TEST(EnginePlayback, FormatChangeStartsANewCapture) {
  EngineHarness h(kDrivers);
  const WaveFile a = wave(h.dir(), "a.wav", 44100, 3000, 1);
  const WaveFile b = wave(h.dir(), "b.wav", 48000, 3000, 2);
  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Fast", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(a.path, EngineHarness::callback(), trackId(1)), 0);
  // Preparing b before play makes the engine meet the rate change at the join, which should raise
  // RestartRequired.
  ASSERT_EQ(e.prepare(b.path, EngineHarness::callback(), trackId(2)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(RestartRequired));
  // What the player does on RestartRequired: stop, then play the next track.
  ASSERT_EQ(e.stop(), 0);
  // b is prepared again after stop, before track 2 is played.
  ASSERT_EQ(e.prepare(b.path, EngineHarness::callback(), trackId(2)), 0);
  ASSERT_EQ(e.play(0, trackId(2)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  const auto paths = captures(h.captureDir() + "/fast");
  // One capture per rate. The checks below assume captures() lists the 44100 Hz run first.
  ASSERT_EQ(paths.size(), 2u);
  const Capture first = readCapture(paths[0]);
  const Capture second = readCapture(paths[1]);
  EXPECT_EQ(first.rate, 44100u);
  EXPECT_EQ(second.rate, 48000u);
  // 24000 frames, which is 500 ms at 48000 Hz, times 8 bytes. The first capture's data is not
  // compared.
  expectBlankThenAudio(second.data, 24000 * 8, widened16(b.samples), 0);
}

// Two DSDIFF tracks joined without a gap: a DoP run must carry exactly the
// native stream, including the half DoP frame an odd per-channel byte count
// leaves at the join; only a real end is padded with DSD silence.
struct DopJoinCase {
  // Bytes per channel of each of the two tracks. The odd values leave half a DoP frame at the
  // join.
  const char* name;
  std::size_t firstBytesPerChannel;
  std::size_t secondBytesPerChannel;
};

void PrintTo(const DopJoinCase& c, std::ostream* os) {
  *os << c.firstBytesPerChannel << " then " << c.secondBytesPerChannel << " bytes a channel";
}

class DopJoin : public ::testing::TestWithParam<DopJoinCase> {};

TEST_P(DopJoin, DopCaptureDecodesToTheNativeStream) {
  const DopJoinCase& jc = GetParam();
  EngineHarness h(kDrivers);
  fixtures::dsd::DffOptions first;
  // The fixture's bytes count both channels, so the per-channel figure is doubled.
  first.bytes = 2 * jc.firstBytesPerChannel;
  first.seed = 3;
  fixtures::dsd::DffOptions second;
  second.bytes = 2 * jc.secondBytesPerChannel;
  second.seed = 4;
  const auto a = fixtures::dsd::dff(first);
  const auto b = fixtures::dsd::dff(second);
  const std::string pathA = h.dir().file("a.dff");
  const std::string pathB = h.dir().file("b.dff");
  fixtures::writeFile(pathA, a.file);
  fixtures::writeFile(pathB, b.file);
  // The expected native stream: track a's bytes directly followed by track b's.
  Bytes joined = a.stream;
  joined.insert(joined.end(), b.stream.begin(), b.stream.end());

  IOutputEngine& e = h.engine();
  // run is the total NoMoreTracks count expected so far, because events pile up across both runs
  // of the one harness.
  auto playPair = [&](const char* device, int run) {
    ASSERT_EQ(e.setOutputSettings(device, false, 0, DsdOutput::Native), 0);
    ASSERT_EQ(e.prepare(pathA, EngineHarness::callback(), trackId(1)), 0);
    ASSERT_EQ(e.prepare(pathB, EngineHarness::callback(), trackId(2)), 0);
    ASSERT_EQ(e.play(0, trackId(1)), 0);
    ASSERT_TRUE(h.waitFor(NoMoreTracks, run));
    ASSERT_EQ(e.stop(), 0);
  };
  playPair("Fast", 1);
  playPair("FastDoP", 2);
  // Totals over both runs: one join in each and no restart, since both tracks share a format.
  EXPECT_EQ(h.count(NextTrackStarted), 2);
  EXPECT_EQ(h.count(RestartRequired), 0);
  EXPECT_TRUE(h.errors().empty());

  const Capture native = onlyCapture(h.captureDir() + "/fast");
  ASSERT_TRUE(native.dsd);
  // 88200 * 2 blank bytes of DSD silence (0x69) precede the joined stream.
  expectBlankThenAudio(native.data, 88200 * 2, joined, 0x69);

  const Capture dop = onlyCapture(h.captureDir() + "/dop");
  ASSERT_EQ(dop.bits, 32);
  Bytes decoded;
  bool markersAlternate = true;
  // Every frame is decoded, blank included, so 88200 blank frames become 88200 * 4 bytes of 0x69
  // before the stream.
  for (std::size_t f = 0; f < dop.data.size() / 8; ++f) {
    const std::uint8_t* left = &dop.data[f * 8];
    const std::uint8_t* right = left + 4;
    const std::uint8_t marker = (f % 2 == 0) ? 0x05 : 0xFA;
    markersAlternate &= left[3] == marker && right[3] == marker;
    decoded.insert(decoded.end(), {left[2], right[2], left[1], right[1]});
  }
  EXPECT_TRUE(markersAlternate);
  // The same stream as the native run, then nothing but DSD silence.
  expectBlankThenAudio(decoded, 88200 * 4, joined, 0x69);
}

INSTANTIATE_TEST_SUITE_P(OddLengths, DopJoin,
                         ::testing::Values(DopJoinCase{"odd_then_odd", 3001, 2999},
                                           DopJoinCase{"odd_then_even", 3001, 3000},
                                           DopJoinCase{"even_then_odd", 3000, 2999}),
                         [](const auto& param) { return std::string(param.param.name); });

// The level lives in the converter: the engine moves the device's control
// (to its steps, within its range), the record shows it, and the samples
// reach the device untouched.
TEST(EnginePlayback, HardwareVolumeMovesOnlyTheConvertersControl) {
  EngineHarness h(kDrivers);
  IOutputEngine& e = h.engine();
  // Set to 1 so that the 0.0, -100.0 and 0.0 expected from getVolume must have been written by it.
  double db = 1;
  double low = 1;
  double high = 1;
  // Fast has no volumeControl, so both getting and setting the volume fail.
  EXPECT_FALSE(e.getVolume("Fast", &db, &low, &high));
  EXPECT_FALSE(e.setVolume("Fast", -10.0));
  ASSERT_TRUE(e.getVolume("WithVolume", &db, &low, &high));
  EXPECT_EQ(db, 0.0);
  EXPECT_EQ(low, -100.0);
  EXPECT_EQ(high, 0.0);
  // -250 is clamped to the bottom of the range (-100), and 6 to the top (0). -20.3 lands on the
  // device step at -20.5.
  for (const auto& [asked, set] :
       std::vector<std::pair<double, double>>{{-250.0, -100.0}, {6.0, 0.0}, {-20.3, -20.5}}) {
    ASSERT_TRUE(e.setVolume("WithVolume", asked));
    // low and high may be passed as null when only the level is wanted.
    ASSERT_TRUE(e.getVolume("WithVolume", &db, nullptr, nullptr));
    EXPECT_EQ(db, set) << asked;
  }

  const WaveFile w = wave(h.dir(), "a.wav", 44100, 10'000, 21);
  ASSERT_EQ(e.setOutputSettings("WithVolume", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(w.path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  // The signal path is read after NoMoreTracks but before stop.
  signalPath_t path{};
  ASSERT_TRUE(e.getSignalPath(path));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_STREQ(path.text,
               "WAV 44.1 kHz 16-bit \u2192 WithVolume: 44.1 kHz Int32LSB, bit-perfect, padded to 32-bit, "
               "hardware volume");
  const auto files = captures(h.captureDir() + "/volume");
  ASSERT_EQ(files.size(), 1u);
  // The capture's record keeps the last level set, -20.5 dB.
  EXPECT_EQ(recordField(files[0], "volumeDb"), -20.5);
  // Despite -20.5 dB, the samples match the widened source, so no level was applied to them.
  expectBlankThenAudio(readCapture(files[0]).data, 22050 * 8, widened16(w.samples), 0);
}

TEST(EnginePlayback, ExpandToRamStartsTheDeviceOnlyWhenLoaded) {
  EngineHarness h(kDrivers);
  const WaveFile w = wave(h.dir(), "a.wav", 44100, 50'000, 5);
  IOutputEngine& e = h.engine();
  // true and 100'000'000 turn on the RAM load this test checks.
  ASSERT_EQ(e.setOutputSettings("Fast", true, 100'000'000, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(w.path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  // Waits for the end of this track rather than NoMoreTracks.
  ASSERT_TRUE(h.waitFor(TrackFinished));
  ASSERT_EQ(e.stop(), 0);
  // The device starts on RamLoadCompleted (just before that event is passed
  // on), so no position comes while the load is still reporting progress.
  const auto events = h.events();
  std::size_t lastProgress = 0;
  // The list size means not found, so the EXPECT_LT checks below fail when no such event came.
  std::size_t firstTime = events.size();
  std::size_t firstPreload = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].state == RamLoadProgress) lastProgress = i;
    if (events[i].state == PlayTime && firstTime == events.size()) firstTime = i;
    if (events[i].state == PreloadRequest && firstPreload == events.size()) firstPreload = i;
  }
  // The next track is asked for once this one plays, to load meanwhile.
  EXPECT_LT(firstTime, events.size());
  EXPECT_LT(firstPreload, events.size());
  EXPECT_EQ(h.count(RamLoadCompleted), 1);
  EXPECT_GT(h.count(RamLoadProgress), 0);
  // Every RamLoadProgress event must come before the first PlayTime.
  EXPECT_LT(lastProgress, firstTime);
  const Capture c = onlyCapture(h.captureDir() + "/fast");
  expectBlankThenAudio(c.data, 22050 * 8, widened16(w.samples), 0);
}

}  // namespace
