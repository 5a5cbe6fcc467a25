// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract/PluginType.h"
#include "fixtures/TempDir.h"
#include "fixtures/wave/PluginHarness.h"
#include "fixtures/wave/WaveWriter.h"
#include "platform/text/AnsiCodePage.h"

namespace {

namespace wave = fixtures::wave;
namespace harness = fixtures::harness;
using wave::Bytes;

// Errors raised by the wave plug-in are reported with this top bit set over a 24-bit code, so
// every expected error below is written as kWave | code.
constexpr ErrorCode kWave = 0x80000000;

// Deterministic noise: a 32-bit linear congruential step, wrapping modulo 2^32, run once per byte,
// and the byte is the top 8 bits of the new state. The same seed always rebuilds the same bytes,
// so a test can compare decoded output with what it wrote.
Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// Each source sample in the top bytes of a 32-bit little-endian container.
Bytes widen(const Bytes& src, int bytesIn) {
  Bytes out;
  // A trailing partial sample is dropped, since the loop needs a whole bytesIn left. For example,
  // with bytesIn 3 the samples a b c | d e f become 0 a b c 0 d e f, with zero low bytes under
  // each sample.
  for (std::size_t i = 0; i + bytesIn <= src.size(); i += bytesIn) {
    out.insert(out.end(), 4 - bytesIn, 0);
    out.insert(out.end(), src.begin() + static_cast<long>(i), src.begin() + static_cast<long>(i) + bytesIn);
  }
  return out;
}

class WaveSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This process and the plug-in modules (each with its own copy of the
    // platform layer, which reads the locale at first use) both take CP932.
    platform::setAnsiCodePage(platform::CodePage::Cp932);
    // Set once for the suite, before any test body runs, so that a module reading the locale when
    // it is first used sees the Japanese locale.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
  }
  // Writes the image into the fixture's temporary directory and returns its path. Calls that reuse
  // a name, including the default, target the same path.
  std::string write(const Bytes& bytes, const std::string& name = "t.wav") {
    const std::string path = dir.file(name);
    fixtures::writeFile(path, bytes);
    return path;
  }
  fixtures::TempDir dir;
};

TEST_F(WaveSourceTest, ExtensionIsWavInAnyCase) {
  for (const char* name : {"a.wav", "a.WAV", "a.Wav", "dir.x/a.wAv"})
    EXPECT_EQ(harness::pluginFor(name), PluginType::Wave) << name;
  for (const char* name : {"a.wave", "a.wav.bak", "wav", "dir.wav/file"})
    EXPECT_NE(harness::pluginFor(name), PluginType::Wave) << name;
}

// One header scenario: a whole file image, whether the info call should succeed, and the code its
// first error must carry.
struct HeaderCase {
  const char* name;
  Bytes file;
  bool ok;
  ErrorCode error;  // low 24 bits; 0 when ok
};

// Lets gtest print a failing parameter by its case name instead of dumping the bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

std::vector<HeaderCase> headerCases() {
  // Shared payload: 64 bytes of noise. f16 is a plain 16-bit stereo 44.1 kHz fmt body.
  const Bytes data = noise(64, 1);
  const Bytes f16 = wave::fmt(1, 2, 44100, 16);
  std::vector<HeaderCase> c;
  c.push_back({"plain", wave::pcm(2, 44100, 16, data), true, 0});
  c.push_back({"dataBeforeFmt", wave::riff({{"data", data}, {"fmt ", f16}}), true, 0});
  // RIFF pads odd chunks to an even length, so the 5-byte junk chunk is followed by one pad byte.
  // The walk must skip 6 bytes to land on the data header.
  c.push_back(
      {"oddUnknownChunkSkippedWithPad", wave::riff({{"fmt ", f16}, {"junk", Bytes(5, 7)}, {"data", data}}), true, 0});
  c.push_back({"oddListSkippedWithPad",
               wave::riff({{"fmt ", f16}, {"LIST", wave::infoList({{"INAM", {'a', 'b', 'c'}}})}, {"data", data}}), true,
               0});
  // Six channels of 24 bits make 18-byte frames, so the 36 bytes of data are two whole frames.
  c.push_back({"extensiblePcm",
               wave::riff({{"fmt ", wave::fmtExtensible(6, 48000, 24, false)}, {"data", noise(36, 2)}}), true, 0});
  c.push_back(
      {"extensibleFloat", wave::riff({{"fmt ", wave::fmtExtensible(2, 48000, 32, true)}, {"data", data}}), true, 0});
  c.push_back({"floatTag", wave::riff({{"fmt ", wave::fmt(3, 2, 48000, 32)}, {"data", data}}), true, 0});
  // A valid chunk layout under a form type that is not WAVE.
  c.push_back({"notRiff", wave::riff({{"fmt ", f16}, {"data", data}}, "AVI "), false, ErrorCodes::InvalidHeader});
  // Six bytes: shorter than the 12-byte RIFF header.
  c.push_back({"tooShortForHeader", Bytes{'R', 'I', 'F', 'F', 0, 0}, false, ErrorCodes::InvalidHeader});
  // An empty file fails with SeekFailed, not InvalidHeader.
  c.push_back({"emptyFile", Bytes{}, false, ErrorCodes::SeekFailed});
  c.push_back({"noFmt", wave::riff({{"data", data}}), false, ErrorCodes::MissingChunk});
  c.push_back({"noData", wave::riff({{"fmt ", f16}}), false, ErrorCodes::MissingChunk});
  // Format tag 2 at 4 bits is neither PCM nor float.
  c.push_back({"adpcmRefused", wave::riff({{"fmt ", wave::fmt(2, 2, 44100, 4)}, {"data", data}}), false,
               ErrorCodes::UnsupportedFormat});
  c.push_back({"unknownSubFormatRefused",
               wave::riff({{"fmt ", wave::fmtExtensibleGuid(2, 44100, 16, Bytes(16, 9))}, {"data", data}}), false,
               ErrorCodes::UnsupportedFormat});
  // A PCM fmt body needs 16 bytes: tag, channels, rate, bytes per second, block align and bits.
  // Cutting it to 14 loses the bits field.
  c.push_back({"shortFmtRefused", wave::riff({{"fmt ", Bytes(f16.begin(), f16.begin() + 14)}, {"data", data}}), false,
               ErrorCodes::InvalidHeader});
  // The extensible body is 40 bytes. Resizing it to 30 leaves its sub-format GUID incomplete.
  c.push_back({"shortExtensibleRefused",
               wave::riff({{"fmt ",
                            [] {
                              Bytes b = wave::fmtExtensible(2, 44100, 16, false);
                              b.resize(30);
                              return b;
                            }()},
                           {"data", data}}),
               false, ErrorCodes::InvalidHeader});
  c.push_back({"zeroChannelsRefused", wave::riff({{"fmt ", wave::fmt(1, 0, 44100, 16)}, {"data", data}}), false,
               ErrorCodes::UnsupportedFormat});
  // The third field overrides the size written in the chunk header. 0xFFFFFFFF is the RF64 marker
  // telling the reader to take the real size from ds64.
  const wave::Chunk bigData{"data", data, 0xFFFFFFFFu};
  c.push_back({"rf64", wave::rf64({{"ds64", wave::ds64(0, data.size(), 16)}, {"fmt ", f16}, bigData}), true, 0});
  c.push_back(
      {"bw64", wave::rf64({{"ds64", wave::ds64(0, data.size(), 16)}, {"fmt ", f16}, bigData}, "BW64"), true, 0});
  c.push_back({"rf64ShortDs64Refused", wave::rf64({{"ds64", Bytes(20, 0)}, {"fmt ", f16}, bigData}), false,
               ErrorCodes::InvalidHeader});
  // A 64-bit data size beyond any file is still accepted, even with a junk chunk after the data.
  c.push_back({"rf64DataSizeBeyondAnyFile",
               wave::rf64({{"ds64", wave::ds64(0, ~0ull, 0)}, {"fmt ", f16}, bigData, {"junk", data}}), true, 0});
  // Outside RF64 a ds64 chunk is skipped like any unknown chunk, so its 1 MiB size is not applied.
  c.push_back({"ds64InPlainRiffIgnored",
               wave::riff({{"ds64", wave::ds64(0, 1u << 20, 0)}, {"fmt ", f16}, {"data", data}}), true, 0});
  // fmt and data are already found when the junk chunk claims to run far past the end of the file.
  // The walk stops there and the header is still accepted.
  c.push_back({"chunkSizePastEndStopsWalk",
               wave::riff({{"fmt ", f16}, {"data", data}, {"junk", Bytes(4, 1), 0xFFFFFFF0u}}), true, 0});
  return c;
}

class WaveHeaderTest : public WaveSourceTest, public ::testing::WithParamInterface<HeaderCase> {};

// When a case fails, only the first reported error is compared.
TEST_P(WaveHeaderTest, AcceptsOrRefusesWithItsCode) {
  const HeaderCase& tc = GetParam();
  const auto r = harness::info(write(tc.file));
  EXPECT_EQ(r.infoOk, tc.ok);
  if (tc.ok) {
    EXPECT_TRUE(r.errors.empty());
  } else {
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors.front(), kWave | tc.error);
  }
}

// Each instance is named after its case, so a failure shows, for example,
// Headers/WaveHeaderTest.noFmt/...
INSTANTIATE_TEST_SUITE_P(Headers, WaveHeaderTest, ::testing::ValuesIn(headerCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WaveSourceTest, StreamDescription) {
  const Bytes fmt = wave::fmtExtensible(2, 96000, 32, true);
  const auto r = harness::info(write(wave::riff({{"fmt ", fmt}, {"fact", wave::le32(12)}, {"data", noise(96, 3)}})));
  ASSERT_TRUE(r.infoOk);
  // Only formatType 1 is accepted here, although the fmt chunk is extensible float.
  EXPECT_EQ(r.info.formatType, 1);
  EXPECT_EQ(r.info.channels, 2);
  // The sample count comes from the fact chunk's 12, which also matches 96 bytes / 8-byte frames.
  EXPECT_EQ(r.info.sampleCount, 12u);
  EXPECT_EQ(r.info.sampleRate, 96000u);
  EXPECT_EQ(r.info.bitsPerSample, 32);
  // 2 channels x 4 bytes = 8. Then 96000 x 8 = 768000 bytes per second, and 96 bytes last
  // 96/768000 s.
  EXPECT_EQ(r.info.blockAlign, 8);
  EXPECT_EQ(r.info.bitRate, 0u);
  EXPECT_EQ(r.info.bytesPerSecond, 768000u);
  EXPECT_DOUBLE_EQ(r.info.duration, 96.0 / 768000.0);
  EXPECT_EQ(r.info.frameRatio, 1);
  EXPECT_TRUE(r.info.isFloat);
  // 12 RIFF header + 8 fmt header + 40 extensible body + 8 fact header + 4 fact body + 8 data
  // header = 80.
  EXPECT_EQ(r.dataOffset, 12u + 8 + 40 + 8 + 4 + 8);
  EXPECT_EQ(r.dataSize, 96u);
}

TEST_F(WaveSourceTest, SecondDataChunkPlays) {
  const Bytes first(40, 0x11);
  const Bytes second = noise(40, 4);
  const auto path = write(wave::riff({{"fmt ", wave::fmt(1, 2, 44100, 16)}, {"data", first}, {"data", second}}));
  const auto r = harness::decode(path, {});
  EXPECT_EQ(r.exitCode, 0);
  // Only the later data chunk is played; the first chunk's 0x11 bytes must not appear.
  EXPECT_EQ(r.output, second);
}

// The stored bytes-per-second is only a hint some writers get wrong: the
// length comes from rate x block align.
TEST_F(WaveSourceTest, LengthFollowsRateTimesBlockAlignWhateverBytesPerSecondSays) {
  const Bytes data = noise(44100 * 4, 13);  // 1 s of 16-bit stereo at 44.1 kHz
  // Expected value 176400 first, then a halved value, zero, one and the largest value. Every one
  // must give the same result.
  for (const std::uint32_t stored : {176400u, 88200u, 0u, 1u, 0xFFFFFFFFu}) {
    Bytes f = wave::fmt(1, 2, 44100, 16);
    const Bytes field = wave::le32(stored);
    // Bytes 8..11 of the fmt body hold the stored bytes-per-second field.
    std::copy(field.begin(), field.end(), f.begin() + 8);
    const auto r = harness::info(write(wave::riff({{"fmt ", f}, {"data", data}})));
    ASSERT_TRUE(r.infoOk) << stored;
    EXPECT_EQ(r.info.bytesPerSecond, 176400u) << stored;
    EXPECT_DOUBLE_EQ(r.info.duration, 1.0) << stored;
  }
}

// A zero-filled tail (a damaged copy, a preallocated file) is not chunks: the
// walk ends at it, so a data chunk found past it is not taken, and a
// gigabyte of zeros (sparse) costs nothing.
TEST_F(WaveSourceTest, ZeroFilledTailEndsTheChunkWalk) {
  const Bytes real = noise(400, 11);
  Bytes bytes = wave::riff({{"fmt ", wave::fmt(1, 2, 44100, 16)}, {"data", real}});
  // 4096 zero bytes after the real data, then a data chunk with skip 12 dropping the second
  // image's RIFF/size/WAVE header. That later chunk must be ignored.
  bytes.insert(bytes.end(), 4096, 0);
  const Bytes later = wave::riff({{"data", noise(40, 12)}});
  bytes.insert(bytes.end(), later.begin() + 12, later.end());
  const auto gap = write(bytes, "gap.wav");
  EXPECT_EQ(harness::info(gap).dataSize, real.size());
  EXPECT_EQ(harness::decode(gap, {}).output, real);

  const auto sparse = write(wave::pcm(2, 44100, 16, real), "sparse.wav");
  // 44 is the plain PCM header size. The truncate extends the file by 1 GiB of zeros, which the
  // file system can keep sparse.
  ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(real.size() + 44 + (1ull << 30))), 0);
  const auto r = harness::info(sparse);
  ASSERT_TRUE(r.infoOk);
  EXPECT_EQ(r.dataSize, real.size());
  for (bool ram : {false, true}) {
    const auto d = harness::decode(sparse, {.bits = 0, .ram = ram, .start = 0.0, .block = 0});
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_EQ(d.output, real) << "ram " << ram;
  }
}

// 10 bytes hold three 3-byte frames plus one byte. That leftover byte is dropped on decode, so
// exactly the 9 written bytes come back.
TEST_F(WaveSourceTest, OddDataChunkCountsItsPadByteAndDropsThePartialFrame) {
  const Bytes data = noise(9, 5);  // three 24-bit mono frames, size 9 padded to 10
  const auto path = write(wave::pcm(1, 48000, 24, data));
  EXPECT_EQ(harness::info(path).dataSize, 10u);
  EXPECT_EQ(harness::decode(path, {}).output, data);
}

TEST_F(WaveSourceTest, DataChunkLongerThanTheFileEndsWithTheFile) {
  const Bytes data = noise(400, 6);
  // The data header claims 0x7FFFFFF0 bytes, but the size reported and played is the 400 actually
  // in the file.
  const auto path = write(wave::riff({{"fmt ", wave::fmt(1, 2, 44100, 16)}, {"data", data, 0x7FFFFFF0u}}));
  const auto r = harness::info(path);
  ASSERT_TRUE(r.infoOk);
  EXPECT_EQ(r.dataSize, 400u);
  for (bool ram : {false, true}) {
    const auto d = harness::decode(path, {.bits = 0, .ram = ram, .start = 0.0, .block = 0});
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_EQ(d.output, data);
  }
}

struct FloatCase {
  float value;
  std::uint32_t expected;
};

TEST_F(WaveSourceTest, FloatSamplesBecomeTruncatedIntegersClampedAtFullScale) {
  // Full scale is 2^31: 0.5 gives 0x40000000, 1.0 and above clamp to 0x7FFFFFFF, and -1.0 and
  // below clamp to 0x80000000. 0x1.8p-31 is 1.5 steps and truncates to 1. Its negative truncates
  // toward zero to -1 (0xFFFFFFFF) rather than flooring to -2.
  const std::vector<FloatCase> cases = {{0.5f, 0x40000000u},  {-1.0f, 0x80000000u}, {1.0f, 0x7FFFFFFFu},
                                        {2.5f, 0x7FFFFFFFu},  {-3.0f, 0x80000000u}, {0.0f, 0u},
                                        {-0.5f, 0xC0000000u}, {0x1.8p-31f, 1u},     {-0x1.8p-31f, 0xFFFFFFFFu}};
  std::vector<float> values;
  for (const auto& c : cases) values.push_back(c.value);
  // The float format is declared both by tag 3 and by an extensible sub-format; both paths must
  // convert alike.
  for (bool extensible : {false, true}) {
    const Bytes fmt = extensible ? wave::fmtExtensible(1, 48000, 32, true) : wave::fmt(3, 1, 48000, 32);
    const auto path = write(wave::riff({{"fmt ", fmt}, {"data", wave::floats(values)}}));
    for (bool ram : {false, true}) {
      const auto r = harness::decode(path, {.bits = 32, .ram = ram, .start = 0.0, .block = 0});
      ASSERT_EQ(r.exitCode, 0);
      ASSERT_EQ(r.output.size(), cases.size() * 4);
      for (std::size_t i = 0; i < cases.size(); ++i) {
        std::uint32_t got = 0;
        // The 4 output bytes are copied into a host uint32_t before comparison.
        std::memcpy(&got, r.output.data() + 4 * i, 4);
        EXPECT_EQ(got, cases[i].expected) << "value " << cases[i].value << " ram " << ram;
      }
    }
  }
}

TEST_F(WaveSourceTest, ManyChannelFramesCrossReadChunksWhole) {
  // 15-byte frames do not divide the 294,912-byte read chunk; every frame must arrive intact.
  const Bytes data = noise(15 * 50000, 7);
  // Five channels of 24 bits make the 15-byte frames. Decoding at 32 bits turns each 3-byte sample
  // into a 4-byte container, as widen builds it.
  const auto path = write(wave::pcm(5, 96000, 24, data));
  // Two device block sizes, one of them odd, so frame splits fall in different places.
  for (int block : {4096, 777}) {
    const auto r = harness::decode(path, {.bits = 32, .ram = false, .start = 0.0, .block = block});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output == widen(data, 3)) << "block " << block;
  }
}

TEST_F(WaveSourceTest, StartAlignsToFramesStreamingAndToChannelTimesFrameInMemory) {
  // 1,000 bytes of 16-bit stereo: half is byte 500, a whole frame (4) when
  // streaming; from memory it is rounded to channels x frame = 8, so 496.
  const Bytes data = noise(1000, 8);
  const auto path = write(wave::pcm(2, 44100, 16, data));
  const auto streamed = harness::decode(path, {.bits = 16, .ram = false, .start = 0.5, .block = 0});
  const auto fromRam = harness::decode(path, {.bits = 16, .ram = true, .start = 0.5, .block = 0});
  EXPECT_EQ(streamed.output, Bytes(data.begin() + 500, data.end()));
  EXPECT_EQ(fromRam.output, Bytes(data.begin() + 496, data.end()));
}

// 12 bits passes the header check. Only preparing to decode refuses it, with exit code 1 and
// UnsupportedFormat.
TEST_F(WaveSourceTest, UnsupportedDepthIsRefusedWhenPrepared) {
  const auto path = write(wave::pcm(2, 44100, 12, noise(64, 9)));
  EXPECT_TRUE(harness::info(path).infoOk);
  const auto r = harness::decode(path, {});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors.front(), kWave | ErrorCodes::UnsupportedFormat);
}

// WAVE's 8-bit samples are unsigned around 0x80: the top bit flips, then the
// byte goes to the top of the device's container like any other width.
TEST_F(WaveSourceTest, UnsignedEightBitBecomesSignedInTheTopByte) {
  const Bytes data = {0x00, 0x7F, 0x80, 0xFF, 0x81, 0x01};
  const auto path = write(wave::pcm(2, 8000, 8, data));
  const auto r = harness::info(path);
  ASSERT_TRUE(r.infoOk);
  EXPECT_EQ(r.info.bitsPerSample, 8);
  EXPECT_EQ(r.info.blockAlign, 2);
  // Duration is 6 bytes over 8000 Hz x 2-byte frames, so 6/16000 s.
  EXPECT_DOUBLE_EQ(r.info.duration, 6.0 / 16000.0);
  for (bool ram : {false, true}) {
    const auto d16 = harness::decode(path, {.bits = 16, .ram = ram, .start = 0.0, .block = 0});
    EXPECT_EQ(d16.exitCode, 0);
    // Each byte's top bit flips into the high byte: 0x00 becomes 0x80, 0x7F becomes 0xFF, 0x80
    // becomes 0x00, and 0xFF becomes 0x7F.
    EXPECT_EQ(d16.output, (Bytes{0, 0x80, 0, 0xFF, 0, 0x00, 0, 0x7F, 0, 0x01, 0, 0x81})) << "ram " << ram;
    const auto d32 = harness::decode(path, {.bits = 32, .ram = ram, .start = 0.0, .block = 0});
    EXPECT_EQ(d32.output,
              (Bytes{0, 0, 0, 0x80, 0, 0, 0, 0xFF, 0, 0, 0, 0x00, 0, 0, 0, 0x7F, 0, 0, 0, 0x01, 0, 0, 0, 0x81}))
        << "ram " << ram;
  }
}

// RF64: the data size, and the frame count, live in ds64; chunks after the
// data are found past its 64-bit size.
TEST_F(WaveSourceTest, Rf64SizesComeFromDs64) {
  const Bytes data = noise(400, 21);
  const Bytes list = wave::infoList({{"INAM", {'B', 'i', 'g', 0}}});
  struct Case {
    std::uint64_t frames;
    std::uint32_t expected;
  };
  // 100 frames pass through. 2^33 frames does not fit the 32-bit sample count, so the case expects
  // the largest value instead.
  for (const Case c : {Case{100, 100u}, Case{1ull << 33, 0xFFFFFFFFu}}) {
    const auto path = write(wave::rf64({{"ds64", wave::ds64(0, data.size(), c.frames)},
                                        {"fmt ", wave::fmt(1, 2, 44100, 16)},
                                        {"data", data, 0xFFFFFFFFu},
                                        {"LIST", list}}));
    const auto r = harness::info(path);
    ASSERT_TRUE(r.infoOk);
    EXPECT_EQ(r.dataSize, data.size());
    EXPECT_EQ(r.info.sampleCount, c.expected);
    // The title comes from the LIST placed after the data, reached by stepping over the size taken
    // from ds64.
    EXPECT_EQ(r.tags.title, "Big");
    EXPECT_EQ(harness::decode(path, {}).output, data);
  }
}

// Over 4 GB, sparse so it costs no disk: the length counts every byte, and
// a start past the 4 GB mark reads the samples stored there.
TEST_F(WaveSourceTest, Rf64PastFourGigabytesPlaysFromBeyondTheMark) {
  // Data of 4 GiB + 1 MiB. A 64 KiB slice of noise sits 4096 bytes past the 4 GiB mark; every
  // other byte reads as zero.
  constexpr std::uint64_t kDataSize = (4ull << 30) + (1ull << 20);
  constexpr std::uint64_t kSliceAt = (4ull << 30) + 4096;
  const Bytes head = wave::rf64({{"ds64", wave::ds64(0, kDataSize, kDataSize / 4)},
                                 {"fmt ", wave::fmt(1, 2, 44100, 16)},
                                 {"data", Bytes{}, 0xFFFFFFFFu}});
  const auto path = write(head, "big.wav");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + kDataSize)), 0);
  const Bytes slice = noise(65536, 22);
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // fseeko takes an off_t, so the offset past 4 GiB is not cut to a long.
    ASSERT_EQ(::fseeko(f, static_cast<off_t>(head.size() + kSliceAt), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(slice.data(), 1, slice.size(), f), slice.size());
    std::fclose(f);
  }
  const auto r = harness::info(path);
  ASSERT_TRUE(r.infoOk);
  EXPECT_EQ(r.dataOffset, head.size());
  EXPECT_EQ(r.dataSize, kDataSize);
  // The frame count is 2^30 + 2^18 at 4 bytes per frame, which still fits in 32 bits.
  EXPECT_EQ(r.info.sampleCount, static_cast<std::uint32_t>(kDataSize / 4));
  // 16-bit stereo at 44.1 kHz is 176400 bytes per second.
  EXPECT_DOUBLE_EQ(r.info.duration, static_cast<double>(kDataSize) / 176400.0);

  const double start = static_cast<double>(4ull << 30) / static_cast<double>(kDataSize);
  // The double product may round, so the start byte is rebuilt the same way and rounded down to a
  // 4-byte frame. The assert keeps the slice after it.
  const std::uint64_t startByte = static_cast<std::uint64_t>(static_cast<double>(kDataSize) * start) / 4 * 4;
  ASSERT_LE(startByte, kSliceAt);
  const auto d = harness::decode(path, {.bits = 16, .ram = false, .start = start, .block = 0});
  EXPECT_EQ(d.exitCode, 0);
  // About 1 MiB of expected zeros, with the slice copied in at its distance from the start byte.
  Bytes expected(kDataSize - startByte, 0);
  std::copy(slice.begin(), slice.end(), expected.begin() + static_cast<long>(kSliceAt - startByte));
  EXPECT_TRUE(d.output == expected) << "got " << d.output.size() << " bytes, wanted " << expected.size();
}

struct TagCase {
  const char* name;
  Bytes text;
  std::string title;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// The UTF-8 title that every non-ASCII case must come out as.
const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

class WaveTagTest : public WaveSourceTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(WaveTagTest, InfoTextReachesTitleAsUtf8) {
  const TagCase& tc = GetParam();
  // ICMT is present but unchecked. No tag supplies an album artist, so that field must stay empty.
  const auto path = write(wave::riff({{"fmt ", wave::fmt(1, 2, 44100, 16)},
                                      {"LIST", wave::infoList({{"INAM", tc.text},
                                                               {"ICMT", {'x', 0}},
                                                               {"IART", {'A', 'r', 't', 0}},
                                                               {"IPRD", {'A', 'l', 'b', 'u', 'm', 0}}})},
                                      {"data", noise(16, 10)}}));
  const auto r = harness::info(path);
  ASSERT_TRUE(r.tagsOk);
  EXPECT_EQ(r.tags.title, tc.title);
  EXPECT_EQ(r.tags.artist, "Art");
  EXPECT_EQ(r.tags.album, "Album");
  EXPECT_EQ(r.tags.albumArtist, "");
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WaveTagTest,
    ::testing::Values(TagCase{"ascii", {'T', 'i', 't', 'l', 'e', 0}, "Title"},
                      TagCase{"utf8", Bytes(kNihongo.begin(), kNihongo.end()), kNihongo},
                      TagCase{"utf8WithMark", {0xEF, 0xBB, 0xBF, 'a', 'b', 'c'}, "abc"},
                      TagCase{"shiftJis", {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0}, kNihongo},
                      TagCase{"utf16Little", {0xFF, 0xFE, 0xE5, 0x65, 0x2C, 0x67, 0x9E, 0x8A, 0, 0}, kNihongo},
                      TagCase{"utf16Big", {0xFE, 0xFF, 0x65, 0xE5, 0x67, 0x2C, 0x8A, 0x9E, 0, 0}, kNihongo},
                      TagCase{"oddLength", {'O', 'd', 'd'}, "Odd"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(WaveSourceTest, TextRunningPastItsListEndsTheListWalk) {
  Bytes list = wave::infoList({{"IART", {'A', 0}}});
  // An INAM sub-chunk whose little-endian size 0x7FFFFFF0 runs past the list. The walk stops
  // there, keeping the earlier artist and leaving the title empty.
  const Bytes bad = {'I', 'N', 'A', 'M', 0xF0, 0xFF, 0xFF, 0x7F, 'x', 'y'};
  list.insert(list.end(), bad.begin(), bad.end());
  const auto r =
      harness::info(write(wave::riff({{"fmt ", wave::fmt(1, 2, 44100, 16)}, {"LIST", list}, {"data", noise(8, 1)}})));
  EXPECT_TRUE(r.tagsOk);
  EXPECT_EQ(r.tags.artist, "A");
  EXPECT_EQ(r.tags.title, "");
}

}  // namespace
