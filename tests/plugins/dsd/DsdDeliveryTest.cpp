// SPDX-License-Identifier: GPL-3.0-or-later
// Every fixture through the real plug-in modules, native and DoP, streaming and
// expand-to-RAM, compared with the stream its writer expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/dsd/DsdPull.h"

namespace {

using namespace fixtures::dsd;

struct Mode {
  int outBits;
  bool ram;
};

void PrintTo(const Mode& m, std::ostream* os) {
  if (m.outBits == 1) {
    *os << "native";
  } else {
    *os << "DoP in " << m.outBits << "-bit words";
  }
  *os << (m.ram ? ", from RAM" : ", streaming");
}

std::string moduleFor(const Fixture& f) { return f.name.rfind("dsf", 0) == 0 ? "DsfSource.so" : "DsdiffSource.so"; }
std::string extFor(const Fixture& f) { return f.name.rfind("dsf", 0) == 0 ? ".dsf" : ".dff"; }

// The stream as a device can receive it: whole stream frames natively, whole
// pairs of them as DoP, and only the earlier byte of each pair in 16 bits.
Bytes deliverable(const Fixture& f, int outBits) {
  const auto c = static_cast<std::size_t>(f.channels);
  if (outBits == 1) return Bytes(f.stream.begin(), f.stream.end() - static_cast<long>(f.stream.size() % c));
  Bytes out;
  const std::size_t pairs = f.stream.size() / (2 * c);
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto first = f.stream.begin() + static_cast<long>(2 * i * c);
    out.insert(out.end(), first, first + static_cast<long>(outBits == 16 ? c : 2 * c));
  }
  return out;
}

class DsdDelivery : public ::testing::TestWithParam<Mode> {};

TEST_P(DsdDelivery, EveryFixtureDecodesToItsExpectedStream) {
  const Mode mode = GetParam();
  fixtures::TempDir dir;
  for (const Fixture& f : deliveryFixtures()) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.name + extFor(f));
    fixtures::writeFile(path, f.file);
    PluginModule module(moduleFor(f));
    ASSERT_TRUE(module.loaded());

    PullOptions o;
    o.outBits = mode.outBits;
    o.ram = mode.ram;
    o.block = mode.outBits == 1 ? 4096 : 512;
    o.firstPart = mode.outBits == 1 ? 1000 : 173;
    o.introBlank = 300;
    PullResult r;
    pull(module, path, o, r);
    ASSERT_TRUE(r.prepared);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(r.events.errors().empty());
    EXPECT_EQ(r.events.count(TrackFinished), 1);

    // The blank is split exactly, from RAM as when streaming.
    const std::size_t blankUnits = 300;
    const Bytes expected = deliverable(f, mode.outBits);
    if (mode.outBits == 1) {
      const Bytes got = interleave(r.out, f.channels);
      const std::size_t silent = blankUnits * static_cast<std::size_t>(f.channels);
      ASSERT_GE(got.size(), silent + expected.size());
      EXPECT_TRUE(std::all_of(got.begin(), got.begin() + static_cast<long>(silent), [](auto b) { return b == 0x69; }));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + static_cast<long>(silent)));
      // Only the untouched rest of the last RAM buffer may follow.
      EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(silent + expected.size()), got.end(),
                              [](auto b) { return b == 0; }));
      if (!mode.ram) {
        EXPECT_EQ(got.size(), silent + expected.size());
      }
    } else {
      const DopDecoded d = decodeDop(r.out, f.channels, mode.outBits / 8, blankUnits);
      EXPECT_TRUE(d.markersOk);
      EXPECT_TRUE(d.silenceOk);
      EXPECT_EQ(d.stream, expected);
      if (!mode.ram) {
        EXPECT_EQ(d.untouchedTail, 0u);
      }
    }
    if (f.channels == 1) {
      EXPECT_EQ(r.out[0], r.out[1]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DsdDelivery,
                         ::testing::Values(Mode{1, false}, Mode{16, false}, Mode{24, false}, Mode{32, false},
                                           Mode{1, true}, Mode{16, true}, Mode{24, true}, Mode{32, true}),
                         [](const auto& param) {
                           return std::string(param.param.ram ? "Ram" : "Stream") +
                                  (param.param.outBits == 1 ? "Native" : "Dop" + std::to_string(param.param.outBits));
                         });

}  // namespace

namespace {

using namespace fixtures::dsd;

// One prepared DSF decoder on the streaming path, pulled by hand.
class DsdControls : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture = dsf({.channels = 2, .groups = 2, .lastUsed = 4096, .seed = 31});
    path = dir.file("c.dsf");
    fixtures::writeFile(path, fixture.file);
    ASSERT_TRUE(prepare(module, path, false, log, p));
    for (auto& plane : planes) plane.assign(512 * 4, 0);
    pointers = {planes[0].data(), planes[1].data()};
  }
  int dop(int offset, int frames) {
    return p.decoder->createBufferData(pointers.data(), 0, 2, offset, frames, 24, true);
  }
  bool isSilence(int frame) const {
    const auto at = static_cast<std::size_t>(frame) * 3;
    const std::uint8_t marker = frame % 2 == 0 ? 0x05 : 0xFA;
    return planes[0][at] == 0x69 && planes[0][at + 1] == 0x69 && planes[0][at + 2] == marker && planes[1][at] == 0x69 &&
           planes[1][at + 1] == 0x69 && planes[1][at + 2] == marker;
  }
  // Stream frames decoded from DoP frames [from, to) of the planes.
  Bytes decoded(int from, int to) const {
    Bytes out;
    for (int i = from; i < to; ++i) {
      const auto at = static_cast<std::size_t>(i) * 3;
      out.insert(out.end(), {planes[0][at + 1], planes[1][at + 1], planes[0][at], planes[1][at]});
    }
    return out;
  }
  Bytes expected(std::size_t fromFrame, std::size_t frames) const {
    return Bytes(fixture.stream.begin() + static_cast<long>(fromFrame * 4),
                 fixture.stream.begin() + static_cast<long>((fromFrame + frames) * 4));
  }

  fixtures::TempDir dir;
  Fixture fixture;
  std::string path;
  PluginModule module{"DsfSource.so"};
  EventLog log;
  Prepared p;
  std::array<Bytes, 2> planes;
  std::vector<unsigned char*> pointers;
};

TEST_F(DsdControls, PauseDeliversMarkedSilenceWithoutConsuming) {
  p.decoder->runThread();
  ASSERT_EQ(dop(0, 100), 100);
  EXPECT_EQ(decoded(0, 100), expected(0, 100));
  p.decoder->setPause(true);
  ASSERT_EQ(dop(100, 151), 151);
  for (int i = 100; i < 251; ++i) ASSERT_TRUE(isSilence(i)) << i;
  p.decoder->setPause(false);
  ASSERT_EQ(dop(251, 200), 200);
  EXPECT_EQ(decoded(251, 451), expected(100, 200));  // picks up where it paused
  p.decoder->stopThread();
}

TEST_F(DsdControls, SeekPlaysSilenceUntilTheReadThreadRepositions) {
  // No read thread yet: the seek stays pending and delivery is marked silence.
  p.decoder->seek(0);
  ASSERT_EQ(dop(1, 255), 255);
  for (int i = 1; i < 256; ++i) ASSERT_TRUE(isSilence(i)) << i;
  p.decoder->runThread();
  ASSERT_EQ(dop(0, 300), 300);
  p.decoder->seek(0);
  // Silence for as long as the seek is pending, then the data from the start.
  int silent = 0;
  int got = 0;
  for (int tries = 0; tries < 1000 && got == 0; ++tries) {
    const int n = dop(0, 256);
    ASSERT_EQ(n, 256);
    if (isSilence(0) && isSilence(255)) {
      ++silent;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a device's pace
      continue;
    }
    got = n;
  }
  ASSERT_EQ(got, 256);
  EXPECT_EQ(decoded(0, 256), expected(0, 256));
  p.decoder->stopThread();
}

TEST_F(DsdControls, EndIsReportedOnceAndBadRequestsAreRefused) {
  p.decoder->runThread();
  std::vector<unsigned char*> ptr = pointers;
  int total = 0;
  for (int n = 0; (n = dop(0, 512)) > 0;) total += n;
  EXPECT_EQ(total, 2 * 8192 / 4);  // two stream frames of 2 bytes each per DoP frame
  EXPECT_EQ(dop(0, 512), -1);
  EXPECT_EQ(log.count(TrackFinished), 1);

  EXPECT_EQ(p.decoder->createBufferData(ptr.data(), 0, 2, 0, 512, 8, true), -1);
  EXPECT_EQ(p.decoder->createBufferData(ptr.data(), 0, 2, 0, 512, 24, false), -1);
  EXPECT_EQ(p.decoder->createBufferData(ptr.data(), 0, 2, 0, 512, 1, true), -1);
  EXPECT_FALSE(p.decoder->createBufferDataUseRAM(ptr.data(), 0, 2, 512, 16, false));
  EXPECT_EQ(log.errors(), std::vector<unsigned>(4, 0x85020100u));
  p.decoder->stopThread();
}

TEST_F(DsdControls, NativeOffsetsAndIntroBlankCountInDsdSamples) {
  p.decoder->setIntroBlankSize(600);  // stream bytes per channel
  p.decoder->runThread();
  // frameOffset 4096 samples: the first byte written is byte 512.
  for (auto& plane : planes) plane.assign(2048, 0);
  EXPECT_EQ(p.decoder->createBufferData(pointers.data(), 0, 2, 4096, 4096, 1, false), 4096);
  EXPECT_EQ(planes[0][511], 0);
  EXPECT_EQ(planes[0][512], 0x69);
  EXPECT_EQ(planes[0][1023], 0x69);
  // 88 bytes of blank are left: silence, then the data right after it.
  EXPECT_EQ(p.decoder->createBufferData(pointers.data(), 0, 2, 0, 800, 1, false), 800);
  EXPECT_EQ(planes[0][87], 0x69);
  EXPECT_EQ(planes[0][88], fixture.stream[0]);
  EXPECT_EQ(planes[1][88], fixture.stream[1]);
  EXPECT_EQ(planes[1][99], fixture.stream[2 * 11 + 1]);
  p.decoder->stopThread();
}

}  // namespace
