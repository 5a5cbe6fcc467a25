// Every fixture through the real plug-in modules, native and DoP, streaming and
// expand-to-RAM, compared with the stream its writer expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/dsd/DsdPull.h"

namespace {

using namespace fixtures::dsd;

struct Mode {
  int outBits;
  bool ram;
};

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

    // Streaming splits the blank exactly; expand-to-RAM blanks whole buffers.
    const std::size_t blankUnits = mode.ram ? static_cast<std::size_t>(mode.outBits == 1 ? 512 : 512) : 300;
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
