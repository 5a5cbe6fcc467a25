// SPDX-License-Identifier: GPL-3.0-or-later
// Every format through the engine and the virtual device: the capture holds
// the intro blank, then exactly what quelda-probe decodes from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "CaptureFile.h"
#include "EngineHarness.h"

namespace {

using namespace enginetest;

// Each section is a virtual device. The harness replaces every @CAPTURE@ with its capture folder,
// and setOutputSettings picks the section by its name, "Fast".
const char* kDrivers = R"(
[Fast]
backend = virtual
clock = fast
capture = @CAPTURE@
)";

// One input format. name becomes the instantiated test's suffix, file is created in the harness's
// temp folder, make runs under sh with OUT and TMP set, and rate is the sample rate the capture
// must report.
struct FormatCase {
  const char* name;
  const char* file;
  const char* make;  // shell command writing $OUT
  std::uint32_t rate;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file << " at " << c.rate << " Hz"; }

class EngineFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EngineFormats, CaptureEqualsTheProbeDecode) {
  const auto& c = GetParam();
  EngineHarness h(kDrivers);
  const std::string file = h.dir().file(c.file);
  const std::string work = h.dir().path();
  // The make command sits inside single quotes, so $OUT and $TMP are expanded by the inner sh from
  // the variables set before it. Any failing step of an && chain gives a nonzero exit and stops
  // the test.
  ASSERT_EQ(std::system(("OUT='" + file + "' TMP='" + work + "' sh -c '" + c.make + "' >/dev/null 2>&1").c_str()), 0);
  const std::string decoded = h.dir().file("probe.raw");
  // quelda-probe decodes the same file to raw 32-bit samples, which is the reference the engine's
  // capture must reproduce.
  const std::string probe = std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-probe";
  ASSERT_EQ(std::system(("'" + probe + "' decode '" + file + "' -o '" + decoded + "' --bits 32 >/dev/null").c_str()),
            0);
  const auto expected = fixtures::readFile(decoded);
  // An empty decode would make the comparison below pass trivially, so it is rejected first.
  ASSERT_FALSE(expected.empty());

  IOutputEngine& e = h.engine();
  ASSERT_EQ(e.setOutputSettings("Fast", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(file, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(NoMoreTracks));
  ASSERT_EQ(e.stop(), 0);
  EXPECT_TRUE(h.errors().empty());
  const auto paths = captures(h.captureDir());
  // One format and one run should give exactly one capture file.
  ASSERT_EQ(paths.size(), 1u);
  const Capture capture = readCapture(paths[0]);
  EXPECT_EQ(capture.rate, c.rate);
  // Half the rate in frames, times 2 channels, times 4 bytes. For 48000 Hz: 48000 / 2 = 24000
  // frames, and 24000 * 8 = 192000 zero bytes.
  const std::size_t blank = static_cast<std::size_t>(c.rate) / 2 * 2 * 4;  // 500 ms, stereo, 32-bit
  ASSERT_GE(capture.data.size(), blank + expected.size());
  EXPECT_TRUE(std::all_of(capture.data.begin(), capture.data.begin() + static_cast<long>(blank),
                          [](std::uint8_t b) { return b == 0; }));
  // Only the decoded length is compared, so anything the capture holds after the decode is not
  // checked.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), capture.data.begin() + static_cast<long>(blank)));
}

// The cases need sox, and also ffmpeg and lame for alac and mp3, on the PATH. The lambda names
// each instance after its name field, for example
// Formats/EngineFormats.CaptureEqualsTheProbeDecode/flac.
INSTANTIATE_TEST_SUITE_P(
    Formats, EngineFormats,
    ::testing::Values(
        FormatCase{"aiff", "a.aiff", "sox -n -r 48000 -b 24 -c 2 $OUT synth 0.3 sine 300 sine 500", 48000},
        FormatCase{"alac", "a.m4a",
                   "sox -n -r 44100 -b 16 -c 2 $TMP/a.wav synth 0.3 sine 440 && ffmpeg -v error -y -i $TMP/a.wav "
                   "-c:a alac $OUT",
                   44100},
        FormatCase{"aifc", "a.aifc", "sox -n -r 88200 -b 16 -c 2 $OUT synth 0.3 sine 300 sine 500", 88200},
        FormatCase{"wave_u8", "a.wav", "sox -n -r 44100 -b 8 -e unsigned -c 2 $OUT synth 0.3 sine 440", 44100},
        FormatCase{"flac", "a.flac", "sox -n -r 96000 -b 24 -c 2 $OUT synth 0.3 sine 1000", 96000},
        FormatCase{"mp3", "a.mp3",
                   "sox -n -r 44100 -b 16 -c 2 $TMP/b.wav synth 0.3 sine 700 && lame --quiet $TMP/b.wav $OUT", 44100}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
