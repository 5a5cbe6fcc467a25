// SPDX-License-Identifier: GPL-3.0-or-later
// The DSD fixtures end to end through quelda-probe, which loads the plug-in by
// extension and pulls blocks as the host does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/dsd/DsdPull.h"

namespace {

using namespace fixtures::dsd;

// Splits interleaved frames into one plane per channel, each sample `width` bytes wide; a trailing
// partial frame is dropped. For 2 channels of width 4, 20 bytes give two whole 8-byte frames, so
// each plane gets 8 bytes and the last 4 bytes are ignored.
std::vector<Bytes> deinterleave(const Bytes& data, int channels, int width) {
  std::vector<Bytes> planes(static_cast<std::size_t>(channels));
  const auto frame = static_cast<std::size_t>(channels * width);
  for (std::size_t at = 0; at + frame <= data.size(); at += frame) {
    for (int c = 0; c < channels; ++c) {
      const auto from = data.begin() + static_cast<long>(at + static_cast<std::size_t>(c * width));
      planes[static_cast<std::size_t>(c)].insert(planes[static_cast<std::size_t>(c)].end(), from, from + width);
    }
  }
  return planes;
}

TEST(ProbeDsd, NativeAndDopDecodeEveryFixture) {
  // The probe binary is looked up under the directory named by QUELDA_BIN_DIR.
  const std::string probe = std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-probe";
  fixtures::TempDir dir;
  for (const Fixture& f : deliveryFixtures()) {
    const std::string path = dir.file(f.name + (f.name.rfind("dsf", 0) == 0 ? ".dsf" : ".dff"));
    fixtures::writeFile(path, f.file);
    const auto c = static_cast<std::size_t>(f.channels);
    // Each fixture is decoded twice, once streaming and once with --ram, and both must give the
    // same bytes.
    for (const char* extra : {"", " --ram"}) {
      SCOPED_TRACE(f.name + extra);
      const std::string out = dir.file("out.raw");
      // Native output is the raw stream cut to whole stream frames, i.e. less its size modulo the
      // channel count.
      ASSERT_EQ(std::system((probe + " decode '" + path + "' -o '" + out + "' --dsd native" + extra).c_str()), 0);
      EXPECT_EQ(fixtures::readFile(out),
                Bytes(f.stream.begin(), f.stream.end() - static_cast<long>(f.stream.size() % c)));

      ASSERT_EQ(std::system((probe + " decode '" + path + "' -o '" + out + "' --dsd dop --bits 32" + extra).c_str()),
                0);
      // The 32-bit DoP file is interleaved 4 bytes per channel, so it is split into planes first.
      // No intro blank was asked for, so no silence units are expected.
      const DopDecoded d = decodeDop(deinterleave(fixtures::readFile(out), f.channels, 4), f.channels, 4, 0);
      EXPECT_TRUE(d.markersOk);
      // Each DoP frame carries two stream frames, so only whole pairs of frames can come back.
      EXPECT_EQ(d.stream, Bytes(f.stream.begin(), f.stream.end() - static_cast<long>(f.stream.size() % (2 * c))));
    }
  }
}

}  // namespace
