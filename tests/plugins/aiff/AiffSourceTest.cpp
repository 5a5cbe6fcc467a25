// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract/PluginType.h"
#include "fixtures/TempDir.h"
#include "fixtures/aiff/AiffWriter.h"
#include "fixtures/id3/Id3Writer.h"
#include "fixtures/wave/PluginHarness.h"
#include "plugins/aiff/AiffFormat.h"

namespace {

namespace aiffw = fixtures::aiff;
namespace id3 = fixtures::id3;
namespace harness = fixtures::harness;
using aiffw::Bytes;

// The AIFF source's high byte. Every reported error is this value ORed with its own code.
constexpr ErrorCode kAiff = 0x81000000;

// A linear congruential generator whose top byte gives each output byte. The same seed always
// yields the same bytes, so tests can rebuild their expected output.
Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// Big-endian samples of `width` bytes as little-endian, optionally widened to 32 bits.
Bytes toLittle(const Bytes& src, int width, int outWidth) {
  // Each sample's bytes are reversed after outWidth − width zero bytes. So 12 34 56 widened to
  // four bytes becomes 00 56 34 12. A partial sample at the end is dropped by the loop bound.
  Bytes out;
  for (std::size_t i = 0; i + width <= src.size(); i += width) {
    out.insert(out.end(), outWidth - width, 0);
    for (int k = width - 1; k >= 0; --k) out.push_back(src[i + k]);
  }
  return out;
}

class AiffSourceTest : public ::testing::Test {
 protected:
  // The whole suite runs under a Japanese locale. The encoding-0 ID3 artist text is expected to
  // come out equal to the Japanese title under it.
  static void SetUpTestSuite() { setenv("LC_ALL", "ja_JP.UTF-8", 1); }
  // Writes the bytes under name in this test's folder and returns the path; the same name
  // overwrites.
  std::string write(const Bytes& bytes, const std::string& name = "t.aif") {
    const std::string path = dir.file(name);
    fixtures::writeFile(path, bytes);
    return path;
  }
  fixtures::TempDir dir;
};

TEST_F(AiffSourceTest, ExtensionsAreAifAiffAndAifc) {
  // Extensions match without regard to case.
  for (const char* name : {"a.aif", "a.AIFF", "a.Aif", "a.aifc", "a.AIFC"})
    EXPECT_EQ(harness::pluginFor(name), PluginType::Aiff) << name;
  // A longer extension, or a bare "aifc" with no dot, selects no plugin (0).
  for (const char* name : {"a.aiffx", "a.aifcc", "aifc"}) EXPECT_EQ(harness::pluginFor(name), 0) << name;
}

struct RateCase {
  Bytes bytes;
  std::uint32_t rate;
};

// The 80-bit value is 0x400E, an exponent of 15 above the bias, with mantissa 0xAC44…, which gives
// exactly 44100. Fractions are cut off rather than rounded, so 0.5 gives 0.
TEST(AiffSampleRate, ExtendedBecomesTruncatedInteger) {
  const std::vector<RateCase> cases = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {aiffw::extended(48000), 48000},
      {aiffw::extended(88200), 88200},
      {aiffw::extended(384000), 384000},
      {aiffw::extended(2822400), 2822400},
      {{0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 3},     // 3.0
      {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},     // 1.0
      {{0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},     // 0.5 truncates
      {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0},  // negative
      // No special cases: the exponent wraps into the double's 11 bits, so the
      // largest exponent reads as 2^0 and an all-zero value as 2.0.
      {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
      {{0x43, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},  // 2^1023: beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(aiff::sampleRateOf(c.bytes.data()), c.rate);
}

struct HeaderCase {
  const char* name;
  Bytes file;
  bool ok;
  // The low code expected in the first reported error, which is combined with kAiff.
  ErrorCode error;
};

// Makes gtest print a failing case by its name instead of its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

std::vector<HeaderCase> headerCases() {
  const Bytes data = noise(48, 1);
  // Sized to match the 48 data bytes: 12 frames of 2 channels at 16 bits.
  const Bytes comm = aiffw::comm(2, 12, 16, 44100);
  std::vector<HeaderCase> c;
  c.push_back({"aiff", aiffw::simple(2, 44100, 16, data), true, 0});
  c.push_back({"nameChunkBeforeSsnd",
               aiffw::form({{"COMM", comm}, {"NAME", {'a', 'b', 'c', 'd', 'e'}}, {"SSND", aiffw::ssnd(data)}}), true,
               0});
  c.push_back({"ssndBeforeComm", aiffw::form({{"SSND", aiffw::ssnd(data)}, {"COMM", comm}}), true, 0});
  for (const char* type : {"NONE", "twos", "sowt", "fl32", "FL32", "in24", "in32"}) {
    // in24 is 24 bits; fl32, FL32 and in32 are 32 bits; the rest are 16 bits.
    const std::uint16_t bits = std::string(type) == "in24"                                         ? 24
                               : (type[0] == 'f' || type[0] == 'F') || std::string(type) == "in32" ? 32
                                                                                                   : 16;
    c.push_back({type, aiffw::simple(2, 44100, bits, data, type), true, 0});
  }
  // Compression types this source does not decode are refused with UnsupportedFormat.
  for (const char* type : {"ulaw", "alaw", "ima4", "fl64", "ACE2", "MAC3", "raw "}) {
    c.push_back({type, aiffw::simple(2, 44100, 16, data, type), false, ErrorCodes::UnsupportedFormat});
  }
  c.push_back({"notForm",
               [] {
                 Bytes b = aiffw::simple(2, 44100, 16, Bytes(8, 0));
                 // The first byte of "FORM" is overwritten, so the file no longer starts with a
                 // FORM chunk.
                 b[0] = 'X';
                 return b;
               }(),
               false, ErrorCodes::InvalidHeader});
  // AIFX is neither AIFF nor AIFC, so the source's own UnsupportedStreamType code is expected.
  c.push_back({"otherFormType", aiffw::form({{"COMM", comm}, {"SSND", aiffw::ssnd(data)}}, "AIFX"), false,
               aiff::UnsupportedStreamType});
  // An empty file fails at its first seek, before any header check.
  c.push_back({"emptyFile", Bytes{}, false, ErrorCodes::SeekFailed});
  c.push_back({"noComm", aiffw::form({{"SSND", aiffw::ssnd(data)}}), false, ErrorCodes::MissingChunk});
  c.push_back({"noSsnd", aiffw::form({{"COMM", comm}}), false, ErrorCodes::MissingChunk});
  // COMM is cut to 16 bytes, two short of the 18 that hold the channels, frames, bits and rate.
  c.push_back({"commTooShort",
               aiffw::form({{"COMM", Bytes(comm.begin(), comm.begin() + 16)}, {"SSND", aiffw::ssnd(data)}}), false,
               ErrorCodes::InvalidHeader});
  // An SSND body of 4 bytes cannot hold its 8-byte offset and block-size header.
  c.push_back({"ssndTooShort", aiffw::form({{"COMM", comm}, {"SSND", Bytes(4, 0)}}), false, ErrorCodes::InvalidHeader});
  // An AIFC COMM of only 18 bytes has no compression type, and is read as big-endian PCM.
  c.push_back({"aifcCommWithoutTypeIsBigEndianPcm", aiffw::form({{"COMM", comm}, {"SSND", aiffw::ssnd(data)}}, "AIFC"),
               true, 0});
  {
    Bytes negativeRate = comm;
    // Byte 8 of COMM starts the 10-byte rate after channels (2), frames (4) and bits (2). 0xC0
    // sets the sign bit on the 0x400E exponent.
    negativeRate[8] = 0xC0;  // -44100
    c.push_back({"negativeRateRefused", aiffw::form({{"COMM", negativeRate}, {"SSND", aiffw::ssnd(data)}}), false,
                 ErrorCodes::UnsupportedFormat});
  }
  // The last chunk claims 0xFFFFFFFF bytes, far past the file's end. The walk stops there, and
  // COMM and SSND are already found, so the file is still accepted.
  c.push_back({"chunkPastEndStopsWalk",
               aiffw::form({{"COMM", comm}, {"SSND", aiffw::ssnd(data)}, {"ANNO", Bytes(2, 0), 0xFFFFFFFFu}}), true,
               0});
  return c;
}

class AiffHeaderTest : public AiffSourceTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(AiffHeaderTest, AcceptsOrRefusesWithItsCode) {
  const HeaderCase& tc = GetParam();
  const auto r = harness::info(write(tc.file));
  EXPECT_EQ(r.infoOk, tc.ok);
  if (tc.ok) {
    EXPECT_TRUE(r.errors.empty());
  } else {
    ASSERT_FALSE(r.errors.empty());
    // The first error, not just any error, must carry this case's code.
    EXPECT_EQ(r.errors.front(), kAiff | tc.error);
  }
}

// gtest accepts only letters, digits and underscores in parameter names, so "raw " becomes "raw_".
INSTANTIATE_TEST_SUITE_P(Headers, AiffHeaderTest, ::testing::ValuesIn(headerCases()), [](const auto& p) {
  std::string name = p.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST_F(AiffSourceTest, StreamDescription) {
  // 60 bytes of 24-bit stereo audio at 48 kHz.
  const auto r = harness::info(write(aiffw::simple(2, 48000, 24, noise(60, 2))));
  ASSERT_TRUE(r.infoOk);
  EXPECT_EQ(r.info.formatType, 2);
  EXPECT_EQ(r.info.channels, 2);
  // Each frame is 2 × 3 = 6 bytes, so 60 bytes make 10 frames.
  EXPECT_EQ(r.info.sampleCount, 10u);
  EXPECT_EQ(r.info.sampleRate, 48000u);
  EXPECT_EQ(r.info.bitsPerSample, 24);
  EXPECT_EQ(r.info.blockAlign, 6);
  // 48000 × 2 × 24 = 2,304,000 bits per second, and 48000 × 6 = 288,000 bytes per second, so 60
  // bytes last 60 / 288,000 seconds.
  EXPECT_EQ(r.info.bitRate, 48000u * 2 * 24);
  EXPECT_EQ(r.info.bytesPerSecond, 48000u * 6);
  EXPECT_DOUBLE_EQ(r.info.duration, 60.0 / 288000.0);
  EXPECT_EQ(r.info.frameRatio, 1);
  EXPECT_FALSE(r.info.isFloat);
  // 12 bytes of FORM header, then 8 of COMM header, 18 of COMM body, 8 of SSND header and 8 of
  // SSND offset and block size: 54 bytes in all.
  EXPECT_EQ(r.dataOffset, 12u + 8 + 18 + 8 + 8);
  EXPECT_EQ(r.dataSize, 60u);
}

TEST_F(AiffSourceTest, OddSsndCountsItsPadByte) {
  const auto r = harness::info(write(aiffw::simple(1, 48000, 24, noise(9, 3))));
  // 9 bytes of data plus the pad byte that keeps chunks even gives 10.
  EXPECT_EQ(r.dataSize, 10u);
}

TEST_F(AiffSourceTest, BigEndianSamplesAreDeliveredLittleEndian) {
  // One 24-bit stereo frame: 12 34 56 must come out as 56 34 12, both when streamed and when read
  // into RAM.
  const Bytes data = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
  const auto path = write(aiffw::simple(2, 48000, 24, data));
  for (bool ram : {false, true}) {
    const auto r = harness::decode(path, {.bits = 24, .ram = ram, .start = 0.0, .block = 0});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, (Bytes{0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB}));
  }
}

struct EncodingCase {
  const char* type;
  int width;
  bool swapped;
};

TEST_F(AiffSourceTest, CompressionTypeDecidesTheByteOrder) {
  // Enough for 100 stereo frames at the widest sample, 4 bytes.
  const Bytes data = noise(4 * 2 * 100, 4);
  for (const EncodingCase& c :
       {EncodingCase{"NONE", 2, true}, EncodingCase{"twos", 2, true}, EncodingCase{"in24", 3, true},
        EncodingCase{"in32", 4, true}, EncodingCase{"sowt", 2, false}, EncodingCase{"sowt", 3, false}}) {
    // 100 stereo frames at this case's width.
    const Bytes body(data.begin(), data.begin() + c.width * 2 * 100);
    const auto path = write(aiffw::simple(2, 44100, static_cast<std::uint16_t>(8 * c.width), body, c.type));
    const Bytes expected = c.swapped ? toLittle(body, c.width, 4) : [&] {
      Bytes b = toLittle(body, c.width, 4);
      // Little-endian on disk: the source bytes go through as they are.
      Bytes same;
      // sowt data is already little-endian, so each sample's bytes keep their order behind the
      // zero padding.
      for (std::size_t i = 0; i < body.size(); i += c.width) {
        same.insert(same.end(), 4 - c.width, 0);
        same.insert(same.end(), body.begin() + static_cast<long>(i), body.begin() + static_cast<long>(i) + c.width);
      }
      return same;
    }();
    const auto r = harness::decode(path, {.bits = 32, .ram = false, .start = 0.0, .block = 0});
    EXPECT_EQ(r.exitCode, 0) << c.type;
    EXPECT_TRUE(r.output == expected) << c.type << " width " << c.width;
  }
}

TEST_F(AiffSourceTest, FloatSamplesBecomeTruncatedIntegersClampedAtFullScale) {
  struct F {
    Bytes be;
    std::uint32_t expected;
  };
  // Big-endian floats 0.5, −1.0, 1.0, 2.5, −3.0 and 0. Here 0.5 × 2^31 gives 0x40000000, 1.0 and
  // 2.5 clamp to 0x7FFFFFFF, and −1.0 and −3.0 give 0x80000000.
  const std::vector<F> cases = {{{0x3F, 0x00, 0x00, 0x00}, 0x40000000u}, {{0xBF, 0x80, 0x00, 0x00}, 0x80000000u},
                                {{0x3F, 0x80, 0x00, 0x00}, 0x7FFFFFFFu}, {{0x40, 0x20, 0x00, 0x00}, 0x7FFFFFFFu},
                                {{0xC0, 0x40, 0x00, 0x00}, 0x80000000u}, {{0x00, 0x00, 0x00, 0x00}, 0u}};
  Bytes data;
  for (const auto& c : cases) data.insert(data.end(), c.be.begin(), c.be.end());
  for (const char* type : {"fl32", "FL32"}) {
    const auto path = write(aiffw::simple(1, 48000, 32, data, type));
    for (bool ram : {false, true}) {
      const auto r = harness::decode(path, {.bits = 32, .ram = ram, .start = 0.0, .block = 0});
      ASSERT_EQ(r.exitCode, 0);
      ASSERT_EQ(r.output.size(), cases.size() * 4);
      for (std::size_t i = 0; i < cases.size(); ++i) {
        std::uint32_t got = 0;
        // Each output sample is read as a little-endian 32-bit word.
        std::memcpy(&got, r.output.data() + 4 * i, 4);
        EXPECT_EQ(got, cases[i].expected) << type << " #" << i << " ram " << ram;
      }
    }
  }
}

TEST_F(AiffSourceTest, HalfwayStartIsRoundedToChannelsTimesFrameInBothModes) {
  // 24-bit stereo: frame 6, unit 12; half of 1,000,006 bytes is 500,003, rounded down to 499,992.
  const Bytes data = noise(1000006, 5);
  const auto path = write(aiffw::simple(2, 48000, 24, data));
  // 1,000,006 is 166,667 frames of 6 bytes plus 4 bytes. Those 4 bytes make no whole frame and are
  // not delivered, so the expected output runs from byte 499,992 to byte 1,000,002.
  const Bytes expected = toLittle(Bytes(data.begin() + 499992, data.end() - 4), 3, 3);
  for (bool ram : {false, true}) {
    const auto r = harness::decode(path, {.bits = 24, .ram = ram, .start = 0.5, .block = 0});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output == expected) << "ram " << ram << " size " << r.output.size();
  }
}

TEST_F(AiffSourceTest, Id3ChunksAreReadAndTheWalkGoesOn) {
  // The UTF-8 form of the three characters in the TIT2 title.
  const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  // The first tag is ID3v2.3 with a UTF-16 title (encoding 1) and an encoding-0 artist. The second
  // is ID3v2.4 with a UTF-8 album (encoding 3) and a UTF-16 album artist (encoding 2).
  const Bytes tag1 = id3::tag(3, {{"TIT2", id3::textBody(1, id3::utf16(u"\u65E5\u672C\u8A9E", false, true))},
                                  {"TPE1", id3::textBody(0, {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA})}});
  const Bytes tag2 = id3::tag(4, {{"TALB", id3::textBody(3, Bytes(nihongo.begin(), nihongo.end()))},
                                  {"TPE2", id3::textBody(2, id3::utf16(u"AB", true, false))}});
  // One ID3 chunk comes before SSND and one after it, with NAME in between. All four fields can be
  // found only if the walk goes on past each tag and takes both.
  const auto path = write(aiffw::form({{"COMM", aiffw::comm(2, 12, 16, 44100)},
                                       {"ID3 ", tag1},
                                       {"NAME", {'n', 'a', 'm'}},
                                       {"SSND", aiffw::ssnd(noise(48, 6))},
                                       {"ID3 ", tag2}}));
  const auto r = harness::info(path);
  ASSERT_TRUE(r.tagsOk);
  EXPECT_EQ(r.tags.title, nihongo);
  EXPECT_EQ(r.tags.artist, nihongo);
  EXPECT_EQ(r.tags.album, nihongo);
  EXPECT_EQ(r.tags.albumArtist, "AB");
}

TEST_F(AiffSourceTest, BrokenId3TagIsReportedWithTheAiffSource) {
  Bytes tag = id3::tag(3, {{"TIT2", id3::textBody(0, {'a'})}});
  // The frame's size field is overwritten so the stated size runs far past the end of the tag.
  tag[tag.size() - 3 - 4] = 0x7F;  // frame size byte: runs past the tag
  const auto r = harness::info(write(
      aiffw::form({{"COMM", aiffw::comm(2, 12, 16, 44100)}, {"ID3 ", tag}, {"SSND", aiffw::ssnd(noise(48, 6))}})));
  // A broken tag does not fail the stream information: info succeeds while tags fail.
  EXPECT_TRUE(r.infoOk);
  EXPECT_FALSE(r.tagsOk);
  ASSERT_FALSE(r.errors.empty());
  // The tag's own code is reported with the AIFF source's high byte.
  EXPECT_EQ(r.errors.front(), kAiff | 0x030400u);
}

}  // namespace

namespace {

// The walk ends at a zero-filled tail: no sound chunk is taken from past it,
// and a sparse gigabyte of zeros still plays its real audio.
TEST_F(AiffSourceTest, ZeroFilledTailEndsTheChunkWalk) {
  const Bytes real = noise(400, 21);
  Bytes bytes = aiffw::simple(2, 44100, 16, real);
  // 4096 zero bytes after a complete file: read as chunk headers, they end the walk.
  bytes.insert(bytes.end(), 4096, 0);
  const Bytes later = aiffw::form({{"SSND", aiffw::ssnd(noise(40, 22))}});
  // The later FORM's 12-byte header is skipped, so only its SSND chunk follows the zeros.
  bytes.insert(bytes.end(), later.begin() + 12, later.end());
  const auto gap = write(bytes, "gap.aif");
  // Only the first SSND counts; the one after the zeros is never taken.
  EXPECT_EQ(harness::info(gap).dataSize, real.size());
  EXPECT_EQ(harness::decode(gap, {}).output, toLittle(real, 2, 2));

  const Bytes plain = aiffw::simple(2, 44100, 16, real);
  const auto sparse = write(plain, "sparse.aif");
  // Extends the file by 1 GiB of sparse zeros after the real chunks; the walk must stop at them
  // and still report the real audio.
  ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(plain.size() + (1ull << 30))), 0);
  const auto r = harness::info(sparse);
  ASSERT_TRUE(r.infoOk);
  EXPECT_EQ(r.dataSize, real.size());
  EXPECT_EQ(harness::decode(sparse, {}).output, toLittle(real, 2, 2));
}

}  // namespace
