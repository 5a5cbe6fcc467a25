// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CaptureFile.h"
#include "EngineHarness.h"
#include "contract/ErrorCode.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

using namespace enginetest;

// Virtual devices, each differing from the default in one or a few settings. The capture paths end
// in the names the cases pass as captureDir, which are joined to h.captureDir().
const char* kDrivers = R"(
[Stereo32]
backend = virtual
clock = fast
capture = @CAPTURE@/stereo32

[OneOut]
backend = virtual
outputs = 1
clock = fast
capture = @CAPTURE@/oneout

[Dev24]
backend = virtual
sampleType = Int24LSB
clock = fast

[NoDsd]
backend = virtual
dsd = no
clock = fast
capture = @CAPTURE@/nodsd

[NoDsdLowRates]
backend = virtual
dsd = no
rates = 44100,48000,88200,96000,176400,192000
clock = fast

[Only48]
backend = virtual
rates = 48000
clock = fast

[No384]
backend = virtual
rates = 44100,48000,88200,96000,176400,192000,352800
clock = fast

[Missing]
backend = virtual
present = no

[AskDop]
backend = virtual
dsd = no
askDop = yes
clock = fast
capture = @CAPTURE@/askdop

[AskDopNative]
backend = virtual
askDop = yes
clock = fast
capture = @CAPTURE@/askdopnative

[Dsd512]
backend = virtual
dsdRates = 2822400,22579200
rates = 44100
clock = fast
capture = @CAPTURE@/dsd512

[DoP1024]
backend = virtual
dsd = no
rates = 44100,2822400
clock = fast
capture = @CAPTURE@/dop1024

[DsdLowPcmHigh]
backend = virtual
rates = 44100,1411200
clock = fast
capture = @CAPTURE@/dsdlow
)";

// Only the format matters, so the samples are random bytes from a fixed seed.
fixtures::wave::Bytes noise(std::size_t n, std::uint32_t seed) { return fixtures::dsd::randomBytes(n, seed); }

// Data size is frames × channels × bits / 8. For example, 4000 stereo 32-bit frames make 32000
// bytes.
std::string writeWave(const fixtures::TempDir& dir, const std::string& name, int channels, std::uint32_t rate, int bits,
                      std::size_t frames) {
  const std::string path = dir.file(name);
  fixtures::writeFile(path,
                      fixtures::wave::pcm(static_cast<std::uint16_t>(channels), rate, static_cast<std::uint16_t>(bits),
                                          noise(frames * static_cast<std::size_t>(channels * bits / 8), 3)));
  return path;
}

std::string writeDsf(const fixtures::TempDir& dir, const std::string& name, std::uint32_t rate) {
  fixtures::dsd::DsfOptions options;
  options.rate = rate;
  options.groups = 1;
  const std::string path = dir.file(name);
  fixtures::writeFile(path, fixtures::dsd::dsf(options).file);
  return path;
}

// result is play()'s return value, error is the single reported error code, and channels/rate/bits
// are the format expected in the one capture.
struct NegotiationCase {
  const char* name;
  const char* driver;
  const char* file;  // which fixture
  bool dsdNative;
  int result;
  unsigned error;          // 0: none expected
  const char* captureDir;  // nullptr: no capture checked
  int channels;
  std::uint32_t rate;
  int bits;
};

void PrintTo(const NegotiationCase& c, std::ostream* os) {
  *os << c.name << " (" << c.file << " on " << c.driver << ")";
}

class DeviceNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

// Writes the named fixture, selects device and DSD mode, prepares and plays. It then checks the
// result and errors, stops, and reads the single capture when one is named.
TEST_P(DeviceNegotiation, OpensTheDeviceAsTheStreamNeedsOrSaysWhyNot) {
  const auto& c = GetParam();
  EngineHarness h(kDrivers);
  const std::string file = c.file;
  std::string path;
  if (file == "mono16") path = writeWave(h.dir(), "m.wav", 1, 44100, 16, 4000);
  if (file == "stereo32") path = writeWave(h.dir(), "s32.wav", 2, 44100, 32, 4000);
  if (file == "stereo24") path = writeWave(h.dir(), "s24.wav", 2, 44100, 24, 4000);
  if (file == "dsd64") path = writeDsf(h.dir(), "a.dsf", 2822400);
  if (file == "dsd128") path = writeDsf(h.dir(), "b.dsf", 5644800);
  if (file == "dsd256") path = writeDsf(h.dir(), "c.dsf", 11289600);
  if (file == "dsd512") path = writeDsf(h.dir(), "d.dsf", 22579200);
  if (file == "dsd1024") path = writeDsf(h.dir(), "e.dsf", 45158400);
  if (file == "six24") path = writeWave(h.dir(), "six.wav", 6, 48000, 24, 2000);
  // An unknown fixture name leaves path empty and stops the case here.
  ASSERT_FALSE(path.empty());

  IOutputEngine& e = h.engine();
  // dsdNative selects DsdOutput::Native; otherwise DsdOutput::Dop.
  ASSERT_EQ(e.setOutputSettings(c.driver, false, 0, c.dsdNative ? DsdOutput::Native : DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  EXPECT_EQ(e.play(0, trackId(1)), c.result);
  if (c.error != 0) {
    EXPECT_EQ(h.errors(), std::vector<unsigned>{c.error});
  } else {
    EXPECT_TRUE(h.errors().empty());
    // Only a case expecting no error waits for PlayTime before stopping.
    EXPECT_TRUE(h.waitFor(PlayTime));
  }
  EXPECT_EQ(e.stop(), 0);
  if (c.captureDir != nullptr) {
    const auto files = captures(h.captureDir() + "/" + c.captureDir);
    // Exactly one capture file per device folder, so each case must start from an empty one.
    ASSERT_EQ(files.size(), 1u);
    const Capture capture = readCapture(files[0]);
    EXPECT_EQ(capture.channels, c.channels);
    EXPECT_EQ(capture.rate, c.rate);
    EXPECT_EQ(capture.bits, c.bits);
  }
}

// DoP carries 16 DSD bits per sample, so DSD64 becomes 2822400 / 16 = 176400 and DSD1024 becomes
// 2822400. The PCM case at 705600 is 22579200 / 32. Native DSD captures report 1 bit.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceNegotiation,
    ::testing::Values(
        NegotiationCase{"mono_opens_two_outputs", "Stereo32", "mono16", false, 0, 0, "stereo32", 2, 44100, 32},
        NegotiationCase{"one_output_device_opens_one", "OneOut", "mono16", false, 0, 0, "oneout", 1, 44100, 32},
        NegotiationCase{"source_wider_than_device", "Dev24", "stereo32", false, 1, 0x01020200, nullptr, 0, 0, 0},
        NegotiationCase{"native_dsd_accepted", "Stereo32", "dsd64", true, 0, 0, "stereo32", 2, 2822400, 1},
        NegotiationCase{"refused_switch_falls_back_to_dop", "NoDsd", "dsd64", true, 0, 0, "nodsd", 2, 176400, 32},
        // Neither native DSD nor DoP at the file's rate: played as PCM.
        NegotiationCase{"dop_dsd128_rate_missing_plays_pcm", "NoDsdLowRates", "dsd128", true, 0, 0, nullptr, 0, 0, 0},
        NegotiationCase{"dop_dsd256_rate_missing_plays_pcm", "NoDsdLowRates", "dsd256", false, 0, 0, nullptr, 0, 0, 0},
        NegotiationCase{"native_dsd512", "Dsd512", "dsd512", true, 0, 0, "dsd512", 2, 22579200, 1},
        NegotiationCase{"dop_dsd1024_at_2822k", "DoP1024", "dsd1024", true, 0, 0, "dop1024", 2, 2822400, 32},
        // The device has DSD, but only up to DSD256: DoP at the PCM rate it does offer.
        NegotiationCase{"dsd512_beyond_native_rates_goes_dop", "DsdLowPcmHigh", "dsd512", true, 0, 0, "dsdlow", 2,
                        1411200, 32},
        NegotiationCase{"dsd1024_no_rate_fits_plays_pcm", "DsdLowPcmHigh", "dsd1024", true, 0, 0, nullptr, 0, 0, 0},
        NegotiationCase{"dsd512_dop_rate_missing_plays_pcm", "Stereo32", "dsd512", false, 0, 0, "stereo32", 2, 705600,
                        32},
        NegotiationCase{"six_channels_on_two_outputs_refused", "Stereo32", "six24", false, 1, 0x01020900, nullptr, 0, 0,
                        0},
        NegotiationCase{"stereo_on_one_output_refused", "OneOut", "stereo24", false, 1, 0x01020900, nullptr, 0, 0, 0},
        NegotiationCase{"pcm_rate_refused", "Only48", "stereo24", false, 1, 0x01070303, nullptr, 0, 0, 0},
        NegotiationCase{"over_24_bits_needs_384k", "No384", "stereo32", false, 1, 0x01070300, nullptr, 0, 0, 0},
        NegotiationCase{"24_bits_without_384k_plays", "No384", "stereo24", false, 0, 0, nullptr, 0, 0, 0},
        NegotiationCase{"missing_device", "Missing", "stereo24", false, 6, 0x01080200, nullptr, 0, 0, 0},
        NegotiationCase{"unknown_driver", "Nobody", "stereo24", false, 1, 0x01070300, nullptr, 0, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// Before any prepare(), every command here returns EngineResult::NothingPrepared (9) and adds no
// event.
TEST(EngineCommands, ResultCodesWithoutEvents) {
  EngineHarness h(kDrivers);
  IOutputEngine& e = h.engine();
  EXPECT_EQ(e.play(0, trackId(1)), 9);
  EXPECT_EQ(e.playCD(0), 9);
  EXPECT_EQ(e.seek(3), 9);
  EXPECT_EQ(e.stop(), 9);
  EXPECT_EQ(e.release(), 9);  // nothing prepared: everything stays loaded
  EXPECT_TRUE(h.events().empty());
  // Of these commands only pause() reports an error, exactly one.
  EXPECT_EQ(e.pause(), 9);
  EXPECT_EQ(h.errors(), std::vector<unsigned>{0x01070200});
  EXPECT_EQ(e.getCDDrive(), '-');

  char storage[4][32];
  char* names[] = {storage[0], storage[1], storage[2], storage[3]};
  // Four buffers of 32 chars. Index 0 is the virtual driver's own name, and index 1 is the first
  // section of kDrivers.
  ASSERT_EQ(e.getDriverNames(names, 4), 4);
  EXPECT_STREQ(names[0], "Quelda Virtual Driver");
  EXPECT_STREQ(names[1], "Stereo32");

  std::vector<_tagPluginVersionInfo> versions;
  ASSERT_TRUE(e.getVersionInfos(versions));
  // The first version entry is "WAV".
  EXPECT_STREQ(versions.at(0).name, "WAV");
}

// Users see these numbers ("%08x") and modules built apart exchange them: a
// renumbered name is a behaviour change, not a rename.
TEST(ContractCodes, EveryNameKeepsItsNumber) {
  struct Pinned {
    const char* name;
    std::uint32_t value;
    std::uint32_t expected;
  };
  // Some numbers are shared across groups: SeekFailed and CdDriveFailed are both 0x030600, and
  // NothingPrepared and StreamInfoUnreadable are both 0x070200. A value alone does not name one
  // error.
  const Pinned table[] = {
      {"ErrorSource::OutputEngine", ErrorSource::OutputEngine, 0x01},
      {"ErrorSource::Wave", ErrorSource::Wave, 0x80},
      {"ErrorSource::Aiff", ErrorSource::Aiff, 0x81},
      {"ErrorSource::Mp3", ErrorSource::Mp3, 0x82},
      {"ErrorSource::Alac", ErrorSource::Alac, 0x83},
      {"ErrorSource::Flac", ErrorSource::Flac, 0x84},
      {"ErrorSource::Dsf", ErrorSource::Dsf, 0x85},
      {"ErrorSource::Dsdiff", ErrorSource::Dsdiff, 0x86},
      {"ErrorSource::CdSource", ErrorSource::CdSource, 0x88},
      {"ErrorSource::Av", ErrorSource::Av, 0x89},
      {"ErrorCodes::FileOpenFailed", ErrorCodes::FileOpenFailed, 0x010100},
      {"ErrorCodes::UnsupportedFormat", ErrorCodes::UnsupportedFormat, 0x020100},
      {"ErrorCodes::InvalidHeader", ErrorCodes::InvalidHeader, 0x030100},
      {"ErrorCodes::MissingChunk", ErrorCodes::MissingChunk, 0x030300},
      {"ErrorCodes::SeekFailed", ErrorCodes::SeekFailed, 0x030600},
      {"ErrorCodes::ReadFailed", ErrorCodes::ReadFailed, 0x030B00},
      {"ErrorCodes::NoCommonBuffer", ErrorCodes::NoCommonBuffer, 0x040100},
      {"ErrorCodes::OutOfMemory", ErrorCodes::OutOfMemory, 0x040200},
      {"ErrorCodes::RamAllocFailed", ErrorCodes::RamAllocFailed, 0x040300},
      {"ErrorCodes::RamLimitExceeded", ErrorCodes::RamLimitExceeded, 0x040400},
      {"EngineErrors::CdDriveFailed", EngineErrors::CdDriveFailed, 0x030600},
      {"EngineErrors::CdSourceNotCreated", EngineErrors::CdSourceNotCreated, 0x040100},
      {"EngineErrors::DecoderHostNotLoaded", EngineErrors::DecoderHostNotLoaded, 0x050100},
      {"EngineErrors::DecoderHostNoFactory", EngineErrors::DecoderHostNoFactory, 0x050200},
      {"EngineErrors::DecoderHostNotCreated", EngineErrors::DecoderHostNotCreated, 0x050300},
      {"EngineErrors::NotInitialised", EngineErrors::NotInitialised, 0x070100},
      {"EngineErrors::NothingPrepared", EngineErrors::NothingPrepared, 0x070200},
      {"EngineErrors::StreamInfoUnreadable", EngineErrors::StreamInfoUnreadable, 0x070200},
      {"EngineErrors::Over24BitsWithout384k", EngineErrors::Over24BitsWithout384k, 0x070300},
      {"EngineErrors::DeviceCloseFailed", EngineErrors::DeviceCloseFailed, 0x070300},
      {"DeviceErrors::SampleWidthTooSmall", DeviceErrors::SampleWidthTooSmall, 0x020200},
      {"DeviceErrors::Dsd128RateRefused", DeviceErrors::Dsd128RateRefused, 0x020400},
      {"DeviceErrors::Dsd256RateRefused", DeviceErrors::Dsd256RateRefused, 0x020500},
      {"DeviceErrors::BufferTableAllocFailed", DeviceErrors::BufferTableAllocFailed, 0x040100},
      {"DeviceErrors::DriverNotLoaded", DeviceErrors::DriverNotLoaded, 0x070300},
      {"DeviceErrors::DriverInitFailed", DeviceErrors::DriverInitFailed, 0x070301},
      {"DeviceErrors::ChannelsUnreadable", DeviceErrors::ChannelsUnreadable, 0x070302},
      {"DeviceErrors::SampleRateRefused", DeviceErrors::SampleRateRefused, 0x070303},
      {"DeviceErrors::SampleRateNotSet", DeviceErrors::SampleRateNotSet, 0x070304},
      {"DeviceErrors::BufferSizeUnreadable", DeviceErrors::BufferSizeUnreadable, 0x070305},
      {"DeviceErrors::ChannelInfoUnreadable", DeviceErrors::ChannelInfoUnreadable, 0x070306},
      {"DeviceErrors::SampleTypeUnsupported", DeviceErrors::SampleTypeUnsupported, 0x070307},
      {"DeviceErrors::DeviceNotPresent", DeviceErrors::DeviceNotPresent, 0x080200},
      {"DeviceErrors::BuffersNotCreated", DeviceErrors::BuffersNotCreated, 0x080400},
      {"DeviceErrors::DeviceLost", DeviceErrors::DeviceLost, 0x080300},
      {"DeviceErrors::FewerOutputsThanChannels", DeviceErrors::FewerOutputsThanChannels, 0x020900},
      {"DeviceErrors::DopNotConfirmed", DeviceErrors::DopNotConfirmed, 0x020A00},
      {"CdErrors::StartNotComputable", CdErrors::StartNotComputable, 0x010300},
      {"CdErrors::NotPcmDevice", CdErrors::NotPcmDevice, 0x020100},
      {"CdErrors::ReadBufferFailed", CdErrors::ReadBufferFailed, 0x040200},
      {"CdErrors::RamWriteFailed", CdErrors::RamWriteFailed, 0x040300},
      {"PlayerErrors::OpenPlaylistFailed", PlayerErrors::OpenPlaylistFailed, 0x01010100},
      {"PlayerErrors::SavePlaylistFailed", PlayerErrors::SavePlaylistFailed, 0x01010200},
      {"PlayerErrors::NotPlayable", PlayerErrors::NotPlayable, 0x01020100},
      {"PlayerErrors::NoDevice", PlayerErrors::NoDevice, 0x00080100},
      {"PlayerErrors::DeviceGone", PlayerErrors::DeviceGone, 0x00080300},
      {"PlayerErrors::NoFileAdded", PlayerErrors::NoFileAdded, 0x00010300},
      {"EngineResult::Done", EngineResult::Done, 0},
      {"EngineResult::Failed", EngineResult::Failed, 1},
      {"EngineResult::DeviceMissing", EngineResult::DeviceMissing, 6},
      {"EngineResult::NotInitialised", EngineResult::NotInitialised, 8},
      {"EngineResult::NothingPrepared", EngineResult::NothingPrepared, 9},
      {"EngineResult::DopNotConfirmed", EngineResult::DopNotConfirmed, 10},
  };
  // The name is streamed so a failure says which entry moved.
  for (const Pinned& p : table) EXPECT_EQ(p.value, p.expected) << p.name;
}

// DoP only to a device the player was told decodes it: before that a DSD
// file that would need DoP is refused without opening the device (and
// without an error to show: the player asks). Native DSD needs no answer.
TEST(DopConsent, DopGoesOutOnlyOnceAllowed) {
  EngineHarness h(kDrivers);
  const std::string path = writeDsf(h.dir(), "a.dsf", 2822400);
  IOutputEngine& e = h.engine();

  // AskDop has no native DSD, so DSD64 would need DoP. With no answer yet, play() refuses without
  // an error or a capture.
  ASSERT_EQ(e.setOutputSettings("AskDop", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  EXPECT_EQ(e.play(0, trackId(1)), EngineResult::DopNotConfirmed);
  EXPECT_EQ(e.stop(), 0);
  EXPECT_TRUE(h.errors().empty());
  EXPECT_TRUE(captures(h.captureDir() + "/askdop").empty());

  // AskDopNative has DSD, so the file goes out native and needs no answer.
  ASSERT_EQ(e.setOutputSettings("AskDopNative", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(2)), 0);
  EXPECT_EQ(e.play(0, trackId(2)), EngineResult::Done);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  EXPECT_EQ(e.stop(), 0);
  auto files = captures(h.captureDir() + "/askdopnative");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(readCapture(files[0]).dsd);

  // "Convert to PCM": the same file goes out converted, never as DoP.
  e.setDopAnswer(DopAnswer::No);
  ASSERT_EQ(e.setOutputSettings("AskDop", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(4)), 0);
  // After DopAnswer::No the same file is decimated to 2822400 / 8 = 352800 PCM.
  EXPECT_EQ(e.play(0, trackId(4)), EngineResult::Done);
  ASSERT_TRUE(h.waitFor(NoMoreTracks, 2));
  EXPECT_EQ(e.stop(), 0);
  files = captures(h.captureDir() + "/askdop");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(readCapture(files[0]).dsd);
  EXPECT_EQ(readCapture(files[0]).rate, 352800u) << "DSD64 decimated to PCM";
  // Removed so that the next captures() call on askdop lists only the DoP run's file.
  std::filesystem::remove(files[0]);

  e.setDopAnswer(DopAnswer::Yes);
  ASSERT_EQ(e.setOutputSettings("AskDop", false, 0, DsdOutput::Native), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(3)), 0);
  // After DopAnswer::Yes it goes out as DoP at 2822400 / 16 = 176400.
  EXPECT_EQ(e.play(0, trackId(3)), EngineResult::Done);
  ASSERT_TRUE(h.waitFor(NoMoreTracks, 3));
  EXPECT_EQ(e.stop(), 0);
  files = captures(h.captureDir() + "/askdop");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(readCapture(files[0]).rate, 176400u);
  EXPECT_TRUE(h.errors().empty());
}

}  // namespace
