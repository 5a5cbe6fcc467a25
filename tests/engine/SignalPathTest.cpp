// SPDX-License-Identifier: GPL-3.0-or-later
// The signal path the engine records for each device session: the wording of
// every kind of path, and the record of real sessions on the virtual device.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "EngineHarness.h"
#include "engine/SignalPath.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

using namespace enginetest;

// One row of the wording table: the session facts handed to describeSession, the bitPerfect flag
// expected back and the exact text expected; name labels the row in failures and in the test name.
struct WordingCase {
  const char* name;
  engine::SessionFacts facts;
  bool bitPerfect;
  const char* text;
};

// Lets gtest print a failing row by its name alone instead of dumping the struct's bytes.
void PrintTo(const WordingCase& c, std::ostream* os) { *os << c.name; }

// Builds PCM facts whose device rate always equals the source rate, so no row's wording involves a
// rate change; the device is always "My DAC" with a 512-frame period.
engine::SessionFacts pcm(const char* source, std::uint32_t rate, unsigned bits, unsigned channels, const char* format,
                         unsigned deviceBits, unsigned deviceChannels) {
  engine::SessionFacts f;
  f.source = source;
  // Compares through std::string because comparing the raw pointer against a literal would compare
  // addresses, not text.
  f.lossySource = std::string(source) == "MP3";
  f.sourceRate = rate;
  f.sourceBits = bits;
  f.sourceChannels = channels;
  f.deviceName = "My DAC";
  f.sampleFormat = format;
  f.deviceRate = rate;
  f.deviceBits = deviceBits;
  f.deviceChannels = deviceChannels;
  f.periodFrames = 512;
  return f;
}

// Starts from a 24-bit stereo "DSF" PCM record with the DSD bit rate as source rate, then marks it
// DSD and sets the rate the device really runs at.
engine::SessionFacts dsd(std::uint32_t bitRate, bool native, const char* format, unsigned deviceBits) {
  engine::SessionFacts f = pcm("DSF", bitRate, 24, 2, format, deviceBits, 2);
  f.dsdSource = true;
  f.nativeDsd = native;
  // Native output runs at the bit rate itself; DoP runs at a sixteenth of it, e.g. 2822400 / 16 =
  // 176400, the "176.4 kHz" in the DoP rows.
  f.deviceRate = native ? bitRate : bitRate / 16;
  return f;
}

class SignalPathWording : public ::testing::TestWithParam<WordingCase> {};

TEST_P(SignalPathWording, NamesEveryChangeOnTheWay) {
  const auto& c = GetParam();
  // The session number is passed in by the caller, and the check below expects it back unchanged
  // in the record.
  const signalPath_t p = engine::describeSession(c.facts, 7);
  EXPECT_EQ(p.session, 7u);
  EXPECT_EQ(p.bitPerfect, c.bitPerfect);
  EXPECT_STREQ(p.text, c.text);
}

// Rows cover each wording branch: equal width, padding to a wider device, a lossy source, mono
// spread to two outputs, channels dropped (6 to 2 gives "4 of 6"), a narrower device, native DSD
// (5644800 named DSD128), DoP, and DoP in a 16-bit format; the lambda turns each row's name into
// the test name suffix, so names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Paths, SignalPathWording,
    ::testing::Values(
        WordingCase{"same_width", pcm("FLAC", 96000, 24, 2, "S24_3LE", 24, 2), true,
                    "FLAC 96 kHz 24-bit → My DAC: 96 kHz S24_3LE, bit-perfect"},
        WordingCase{"padded", pcm("WAV", 44100, 16, 2, "S32_LE", 32, 2), true,
                    "WAV 44.1 kHz 16-bit → My DAC: 44.1 kHz S32_LE, bit-perfect, padded to 32-bit"},
        WordingCase{"lossy_source", pcm("MP3", 48000, 16, 2, "S16_LE", 16, 2), true,
                    "MP3 48 kHz 16-bit → My DAC: 48 kHz S16_LE, bit-perfect to the decoded samples (lossy source)"},
        WordingCase{"mono", pcm("AIFF", 352800, 24, 1, "S24_LE", 24, 2), true,
                    "AIFF 352.8 kHz 24-bit → My DAC: 352.8 kHz S24_LE, bit-perfect, mono on both outputs"},
        WordingCase{"channels_dropped", pcm("WAV", 48000, 24, 6, "S32_LE", 32, 2), false,
                    "WAV 48 kHz 24-bit → My DAC: 48 kHz S32_LE, not bit-perfect: 4 of 6 channels dropped"},
        WordingCase{"narrower_device", pcm("FLAC", 44100, 24, 2, "S16_LE", 16, 2), false,
                    "FLAC 44.1 kHz 24-bit → My DAC: 44.1 kHz S16_LE, not bit-perfect: 24-bit cut to 16"},
        WordingCase{"native_dsd", dsd(5644800, true, "DSD_U32_BE", 1), true,
                    "DSF DSD128 → My DAC: DSD128 DSD_U32_BE, bit-perfect"},
        WordingCase{"dop", dsd(2822400, false, "S24_3LE", 24), true,
                    "DSF DSD64 → My DAC: DoP in S24_3LE 176.4 kHz, bit-perfect"},
        WordingCase{"dop_too_narrow", dsd(2822400, false, "S16_LE", 16), false,
                    "DSF DSD64 → My DAC: DoP in S16_LE 176.4 kHz, not bit-perfect: DoP needs 24 bits"}),
    [](const auto& param) { return std::string(param.param.name); });

// Three virtual devices: Stereo32 keeps its default settings (the test expects Int32LSB, 32 bits,
// 512-frame periods), NoDsd refuses DSD and offers Int24LSB, and Only48 offers only 48 kHz, so a
// 44.1 kHz file cannot open on it.
const char* kDrivers = R"(
[Stereo32]
backend = virtual
clock = fast

[NoDsd]
backend = virtual
dsd = no
sampleType = Int24LSB
clock = fast

[Only48]
backend = virtual
rates = 48000
clock = fast
)";

// Writes a single-group DSF fixture into the harness's folder and returns its path for prepare().
std::string writeDsf(const fixtures::TempDir& dir) {
  fixtures::dsd::DsfOptions options;
  options.groups = 1;
  const std::string path = dir.file("a.dsf");
  fixtures::writeFile(path, fixtures::dsd::dsf(options).file);
  return path;
}

// One session per play; a refused open leaves the last record as it was.
TEST(EngineSignalPath, RecordsEachSessionOnTheVirtualDevice) {
  EngineHarness h(kDrivers);
  IOutputEngine& e = h.engine();
  signalPath_t p{};
  // Before any session has been played there is no record, so the call reports false.
  EXPECT_FALSE(e.getSignalPath(p));

  const std::string wav = h.dir().file("a.wav");
  // 4000 frames of seeded random 16-bit stereo (4 bytes a frame) at 44.1 kHz.
  fixtures::writeFile(wav, fixtures::wave::pcm(2, 44100, 16, fixtures::dsd::randomBytes(4000 * 4, 1)));
  const std::string dsf = writeDsf(h.dir());
  // Runs one whole session: choose the device and DSD mode, prepare track 1, play from 0, stop;
  // play's result is returned so a refused open can be told apart.
  const auto play = [&](const char* device, bool native, const std::string& path) {
    EXPECT_EQ(e.setOutputSettings(device, false, 0, native ? DsdOutput::Native : DsdOutput::Dop), 0);
    EXPECT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
    const int played = e.play(0, trackId(1));
    e.stop();
    return played;
  };

  // First session: a 16-bit source on a 32-bit device is numbered 1 and described as padded, still
  // bit-perfect.
  ASSERT_EQ(play("Stereo32", false, wav), 0);
  ASSERT_TRUE(e.getSignalPath(p));
  EXPECT_EQ(p.session, 1u);
  EXPECT_STREQ(p.source, "WAV");
  EXPECT_EQ(p.sourceRate, 44100u);
  EXPECT_EQ(p.sourceBits, 16);
  EXPECT_STREQ(p.deviceName, "Stereo32");
  EXPECT_STREQ(p.deviceFormat, "Int32LSB");
  EXPECT_EQ(p.deviceRate, 44100u);
  EXPECT_EQ(p.deviceBits, 32);
  EXPECT_EQ(p.deviceChannels, 2);
  EXPECT_EQ(p.periodFrames, 512u);
  EXPECT_EQ(p.ringFrames, 0u);
  EXPECT_TRUE(p.bitPerfect);
  EXPECT_STREQ(p.text, "WAV 44.1 kHz 16-bit → Stereo32: 44.1 kHz Int32LSB, bit-perfect, padded to 32-bit");

  // Native DSD on a device that accepts it: the device runs at the DSD bit rate itself, one bit a
  // sample.
  ASSERT_EQ(play("Stereo32", true, dsf), 0);
  ASSERT_TRUE(e.getSignalPath(p));
  EXPECT_EQ(p.session, 2u);
  EXPECT_TRUE(p.sourceDsd);
  EXPECT_FALSE(p.dop);
  EXPECT_EQ(p.sourceRate, 2822400u);
  EXPECT_EQ(p.deviceRate, 2822400u);
  EXPECT_EQ(p.deviceBits, 1);
  EXPECT_STREQ(p.text, "DSF DSD64 → Stereo32: DSD64 DSDInt8MSB1, bit-perfect");

  // Native DSD asked for, refused by the device: DoP in its PCM format.
  ASSERT_EQ(play("NoDsd", true, dsf), 0);
  // NoDsd falls back to DoP, so the device rate is 2822400 / 16 = 176400 and the session number
  // moves on to 3.
  ASSERT_TRUE(e.getSignalPath(p));
  EXPECT_EQ(p.session, 3u);
  EXPECT_TRUE(p.dop);
  EXPECT_EQ(p.deviceRate, 176400u);
  EXPECT_TRUE(p.bitPerfect);
  EXPECT_STREQ(p.text, "DSF DSD64 → NoDsd: DoP in Int24LSB 176.4 kHz, bit-perfect");

  // Only48 cannot take 44.1 kHz, so play fails; the session count stays at 3 and the record still
  // names NoDsd.
  EXPECT_NE(play("Only48", false, wav), 0);
  ASSERT_TRUE(e.getSignalPath(p));
  EXPECT_EQ(p.session, 3u);
  EXPECT_STREQ(p.deviceName, "NoDsd");
}

}  // namespace
