// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "contract/ErrorCode.h"
#include "contract/PluginType.h"
#include "fixtures/TempDir.h"
#include "plugins/flac/FlacStream.h"
#include "plugins/flac/PcmPull.h"

namespace {

using pcmpull::Bytes;

// WAVE_FORMAT_EXTENSIBLE with `valid` significant bits in a `container`-bit
// slot (left-justified), the only way to hand flac 12- or 20-bit input.
Bytes extensibleWave(int channels, int rate, int container, int valid, int frames, std::uint32_t seed) {
  // Checks the FLAC source plug-in against the flac and sox command-line tools. Each FlacFixture
  // makes a test signal, encodes it with flac and decodes it back with flac; the result is the
  // exact bytes the plug-in must deliver. decode() from PcmPull then drives the plug-in while
  // streaming and while loading to RAM. 12- and 20-bit input is built by extensibleWave, and 16-
  // and 24-bit input by sox. Further tests cover 8-bit widening, start and seek positions computed
  // through sampleAt, seeking past the end, Vorbis comments, refusals, the probe tool, and
  // FlacStream::interleave directly.
  const int bytes = container / 8;
  Bytes data;
  std::uint32_t x = seed;
  for (int i = 0; i < frames * channels; ++i) {
    // This is a linear congruential step. The arithmetic right shift keeps the top `valid` bits as
    // a signed value, and the left shift moves them to the top of the container. For example, 12
    // valid bits in a 16-bit container move up by 4.
    x = x * 1664525u + 1013904223u;
    const std::int32_t v = static_cast<std::int32_t>(x) >> (32 - valid);
    const auto u = static_cast<std::uint32_t>(v) << (container - valid);
    for (int b = 0; b < bytes; ++b) data.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  }
  Bytes out;
  out.reserve(68 + data.size());
  auto put = [&](std::uint32_t v, int n) {
    for (int b = 0; b < n; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  // The RIFF size counts "WAVE" (4), the fmt chunk header (8) with its 40-byte body, and the data
  // chunk header (8) with the data.
  put(static_cast<std::uint32_t>(4 + 8 + 40 + 8 + data.size()), 4);
  tag("WAVE");
  tag("fmt ");
  put(40, 4);
  // 0xFFFE selects the extensible format. The 22 written below is the length of the extension that
  // follows: valid bits, channel mask and subformat GUID.
  put(0xFFFE, 2);
  put(static_cast<std::uint32_t>(channels), 2);
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate * channels * bytes), 4);
  put(static_cast<std::uint32_t>(channels * bytes), 2);
  put(static_cast<std::uint32_t>(container), 2);
  put(22, 2);
  put(static_cast<std::uint32_t>(valid), 2);
  put(channels == 1 ? 4 : 3, 4);
  const std::uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  out.insert(out.end(), pcmGuid, pcmGuid + 16);
  tag("data");
  put(static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The data chunk of a WAVE file written by flac -d (no other chunk follows it).
Bytes waveData(const Bytes& wav) {
  // Chunks start after the 12-byte RIFF header. Each is skipped by its size, plus one pad byte
  // when the size is odd. A data size running past the file is cut at the file's end. With no data
  // chunk the result is empty, which make() reports as failure.
  for (std::size_t pos = 12; pos + 8 <= wav.size();) {
    const std::uint32_t size =
        wav[pos + 4] | (wav[pos + 5] << 8) | (wav[pos + 6] << 16) | (static_cast<std::uint32_t>(wav[pos + 7]) << 24);
    if (std::memcmp(&wav[pos], "data", 4) == 0) {
      return Bytes(wav.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                   wav.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(wav.size(), pos + 8 + size)));
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

struct FlacCase {
  const char* name;
  int channels;
  int rate;
  int bits;       // significant bits in the file
  int container;  // delivered width
  int frames;
  int blockSize;
};

class FlacFixture {
 public:
  // Encodes a test signal with the given parameters and decodes it with flac
  // itself; expected() is what the plug-in must deliver.
  bool make(const fixtures::TempDir& dir, const FlacCase& c) {
    path_ = dir.file(std::string(c.name) + ".flac");
    const std::string wav = dir.file(std::string(c.name) + ".wav");
    if (c.bits == 16 || c.bits == 24) {
      const std::string cmd = "sox -R -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -n -b " +
                              std::to_string(c.bits) + " " + wav + " synth " + std::to_string(c.frames) +
                              "s whitenoise vol 0.5";
      if (!pcmpull::run(cmd)) return false;
    } else {
      // Widths other than 16 and 24 come from extensibleWave with a fixed seed of 7.
      fixtures::writeFile(wav, extensibleWave(c.channels, c.rate, c.container, c.bits, c.frames, 7u));
    }
    if (!pcmpull::run("flac -s -f --lax -b " + std::to_string(c.blockSize) + " -o " + path_ + " " + wav)) return false;
    // flac's raw output has no 12- or 20-bit form; its WAVE output keeps those left-justified.
    const std::string ref = dir.file(std::string(c.name) + ".ref");
    if (c.bits == 16 || c.bits == 24) {
      if (!pcmpull::run("flac -s -d -f --force-raw-format --endian=little --sign=signed -o " + ref + " " + path_))
        return false;
      expected_ = fixtures::readFile(ref);
    } else {
      if (!pcmpull::run("flac -s -d -f -o " + ref + " " + path_)) return false;
      expected_ = waveData(fixtures::readFile(ref));
    }
    // Any failing command or an empty reference returns false, which every caller asserts on.
    return !expected_.empty();
  }
  const std::string& path() const { return path_; }
  const Bytes& expected() const { return expected_; }

 private:
  std::string path_;
  Bytes expected_;
};

class FlacSourceTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  pcmpull::Module module{"FlacSource.so"};
};

// 12-bit input is delivered in 16-bit containers and 20-bit input in 24-bit containers, matching
// flac's left-justified WAVE reference.
const FlacCase kCases[] = {
    {"s16_44k_stereo", 2, 44100, 16, 16, 13000, 4096},
    {"s24_96k_stereo", 2, 96000, 24, 24, 20000, 1152},
    {"s12_32k_mono", 1, 32000, 12, 16, 5000, 576},
    {"s20_48k_stereo", 2, 48000, 20, 24, 6000, 2048},
    // 16384 frames of 8 x 24 bits exceed one work buffer.
    {"s24_48k_8ch_bigblock", 8, 48000, 24, 24, 20000, 16384},
};

TEST_F(FlacSourceTest, DecodesBitIdenticalToFlacStreamingAndRam) {
  ASSERT_TRUE(module.loaded());
  for (const FlacCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FlacFixture fx;
    ASSERT_TRUE(fx.make(dir, c));
    for (const bool ram : {false, true}) {
      SCOPED_TRACE(ram ? "ram" : "streaming");
      pcmpull::Result r;
      pcmpull::Options o;
      o.ram = ram;
      pcmpull::decode(module, fx.path(), o, r);
      ASSERT_TRUE(r.prepared);
      EXPECT_TRUE(r.finished);
      EXPECT_TRUE(r.events.errors().empty());
      EXPECT_EQ(r.info.formatType, PluginType::Flac);
      EXPECT_EQ(r.info.frameRatio, 1);
      EXPECT_EQ(r.info.channels, c.channels);
      EXPECT_EQ(r.info.bitsPerSample, c.container);
      EXPECT_EQ(r.info.sampleCount, static_cast<std::uint32_t>(c.frames));
      EXPECT_EQ(r.info.blockAlign, c.channels * c.container / 8);
      // For example, 44100 Hz stereo 16-bit gives blockAlign 4 and 176400 bytes per second.
      EXPECT_EQ(r.info.bytesPerSecond, static_cast<std::uint32_t>(c.rate * r.info.blockAlign));
      EXPECT_DOUBLE_EQ(r.info.duration, static_cast<double>(c.frames) / c.rate);
      // RAM output may end with up to 4096 frames of zeros after the reference. Streaming must
      // match byte for byte.
      if (ram) {
        EXPECT_TRUE(pcmpull::equalsWithZeroTail(r.pcm, fx.expected(), 4096u * r.info.blockAlign));
      } else {
        EXPECT_TRUE(r.pcm == fx.expected()) << r.pcm.size() << " vs " << fx.expected().size();
      }
    }
  }
}

TEST_F(FlacSourceTest, EightBitSamplesLandInTheHighByte) {
  const std::string raw = dir.file("b.raw");
  const std::string path = dir.file("b.flac");
  ASSERT_TRUE(pcmpull::run("sox -R -r 22050 -c 1 -n -b 8 -e signed " + raw + " synth 3000s sine 300"));
  ASSERT_TRUE(
      pcmpull::run("flac -s -f --force-raw-format --endian=little --sign=signed --channels=1 --bps=8 "
                   "--sample-rate=22050 -o " +
                   path + " " + raw));
  ASSERT_TRUE(
      pcmpull::run("flac -s -d -f --force-raw-format --endian=little --sign=signed -o " + raw + ".ref " + path));
  Bytes expected;
  // 8-bit samples arrive as 16-bit little-endian words with the sample in the high byte, so each
  // reference byte b becomes 0, b.
  for (std::uint8_t b : fixtures::readFile(raw + ".ref")) {
    expected.push_back(0);
    expected.push_back(b);
  }
  pcmpull::Result r;
  pcmpull::decode(module, path, {}, r);
  ASSERT_TRUE(r.prepared);
  EXPECT_EQ(r.info.bitsPerSample, 16);
  EXPECT_TRUE(r.pcm == expected);
}

// The byte position the base derives from a fraction, as a sample index.
std::size_t sampleAt(double fraction, std::uint64_t dataSize, std::uint64_t blockAlign) {
  // The double product is truncated to a byte offset, then to whole frames. In the seek test, 0.37
  // of 20800 bytes (10400 mono 16-bit frames) is byte 7696, frame 3848.
  return static_cast<std::size_t>(static_cast<std::uint64_t>(static_cast<double>(dataSize) * fraction) / blockAlign);
}

TEST_F(FlacSourceTest, StartAndSeekLandOnTheExactSample) {
  FlacFixture fx;
  // 1.3 s of mono at 8 kHz, blocks of 4096: the targets fall inside blocks.
  ASSERT_TRUE(fx.make(dir, {"seek", 1, 8000, 16, 16, 10400, 4096}));
  const std::uint64_t dataSize = fx.expected().size();
  for (const bool ram : {false, true}) {
    SCOPED_TRACE(ram ? "ram" : "streaming");
    {
      pcmpull::Result r;
      pcmpull::Options o;
      o.ram = ram;
      o.start = 0.37;
      pcmpull::decode(module, fx.path(), o, r);
      // Multiplying by blockAlign 2 turns the frame index back into the byte offset where output
      // must begin.
      const std::size_t from = sampleAt(0.37, dataSize, 2) * 2;
      const Bytes tail(fx.expected().begin() + static_cast<std::ptrdiff_t>(from), fx.expected().end());
      EXPECT_TRUE(ram ? pcmpull::equalsWithZeroTail(r.pcm, tail, 4096 * 2) : r.pcm == tail);
    }
    {
      pcmpull::Result r;
      pcmpull::Options o;
      o.ram = ram;
      o.block = 512;
      o.seekAfterFrames = 1024;
      // After 1024 frames, pulled in 512-frame blocks, the decoder seeks to 1 s. That is the
      // fraction 1/1.3 of this 1.3 s file, used below as the expected start.
      o.seekSeconds = 1;
      pcmpull::decode(module, fx.path(), o, r);
      EXPECT_TRUE(r.finished);
      const std::size_t from = sampleAt(1.0 / 1.3, dataSize, 2) * 2;
      const Bytes tail(fx.expected().begin() + static_cast<std::ptrdiff_t>(from), fx.expected().end());
      if (ram) {
        // As when streaming, silence until the seek is carried out; the last block is padded.
        const Bytes& a = r.afterSeek;
        const auto at = std::search(a.begin(), a.end(), tail.begin(), tail.end());
        ASSERT_NE(at, a.end());
        const auto zero = [](std::uint8_t b) { return b == 0; };
        EXPECT_TRUE(std::all_of(a.begin(), at, zero));
        EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(tail.size()), a.end(), zero));
        // Padding after the tail is at most one 512-frame block of 2-byte samples.
        EXPECT_LE(a.end() - (at + static_cast<std::ptrdiff_t>(tail.size())), 512 * 2);
      } else {
        // Streaming may deliver silence before the seek takes effect, then exactly the tail to the
        // end.
        EXPECT_TRUE(pcmpull::endsWithAfterSilence(r.afterSeek, tail)) << r.afterSeek.size() << " " << tail.size();
      }
    }
  }
}

TEST_F(FlacSourceTest, SeekPastTheEndFinishesTheTrack) {
  FlacFixture fx;
  // 4000 frames at 8 kHz last 0.5 s, so the 3 s seek below lies past the end. The track must still
  // finish, log no error, and deliver only zeros after the seek.
  ASSERT_TRUE(fx.make(dir, {"short", 1, 8000, 16, 16, 4000, 1024}));
  pcmpull::Result r;
  pcmpull::Options o;
  o.block = 256;
  o.seekAfterFrames = 256;
  o.seekSeconds = 3;
  pcmpull::decode(module, fx.path(), o, r);
  EXPECT_TRUE(r.finished);
  EXPECT_TRUE(r.events.errors().empty());
  EXPECT_TRUE(std::all_of(r.afterSeek.begin(), r.afterSeek.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(FlacSourceTest, ReadsVorbisCommentTags) {
  const std::string wav = dir.file("t.wav");
  const std::string path = dir.file("t.flac");
  ASSERT_TRUE(pcmpull::run("sox -r 8000 -c 1 -n -b 16 " + wav + " synth 0.05 sine 400"));
  ASSERT_TRUE(
      pcmpull::run("flac -s -f -T 'title=Ein Stück' -T 'ARTIST=First' -T 'ARTIST=Second' "
                   "-T 'ALBUM=Album' -T 'AlbumArtist=Various' -T 'COMMENT=x' -o " +
                   path + " " + wav));
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  audioTagInfo_t tags;
  ASSERT_TRUE(decoder->loadAudioTagInfo(path.c_str(), tags));
  EXPECT_EQ(tags.title, "Ein Stück");
  // Repeated ARTIST fields are joined with "; ". Field names match regardless of case, as "title"
  // and "AlbumArtist" show.
  EXPECT_EQ(tags.artist, "First; Second");
  EXPECT_EQ(tags.album, "Album");
  EXPECT_EQ(tags.albumArtist, "Various");
}

TEST_F(FlacSourceTest, IdentityAndRefusals) {
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->getPluginType(), 3);
  _tagPluginVersionInfo v{};
  decoder->getVersionInfo(v);
  EXPECT_STREQ(v.name, "FLAC");
  EXPECT_STREQ(v.extensions, "flac");
  EXPECT_EQ(v.version[0], 1u);
  // Together with the check above, the version must be exactly 1.0.0.0.
  EXPECT_EQ(v.version[1] + v.version[2] + v.version[3], 0u);
  EXPECT_TRUE(decoder->checkExt(".FLAC"));
  EXPECT_FALSE(decoder->checkExt("flac"));
  EXPECT_FALSE(decoder->checkExt(".fla"));

  fixtures::writeFile(dir.file("empty.flac"), {});
  fixtures::writeFile(dir.file("junk.flac"), Bytes(600, 0x41));
  const struct {
    std::string path;
    ErrorCode code;
  } refusals[] = {{dir.file("missing.flac"), 0x84010100},
                  {dir.file("empty.flac"), 0x84030600},
                  {dir.file("junk.flac"), 0x84030100}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.path);
    pcmpull::EventLog log;
    decoder->setCallback(&pcmpull::EventLog::callback, &log);
    audioInfo_t info{};
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    EXPECT_FALSE(decoder->loadAudioInfo(r.path.c_str(), info, offset, size));
    EXPECT_EQ(log.errors(), std::vector<unsigned>{r.code});
  }
}

TEST_F(FlacSourceTest, ProbeDecodeMatchesFlac) {
  FlacFixture fx;
  ASSERT_TRUE(fx.make(dir, {"probe", 2, 44100, 24, 24, 9000, 4096}));
  Bytes out;
  ASSERT_TRUE(pcmpull::probeDecode(fx.path(), "", out));
  EXPECT_TRUE(out == fx.expected());
  ASSERT_TRUE(pcmpull::probeDecode(fx.path(), "--ram", out));
  EXPECT_TRUE(out == fx.expected());
  ASSERT_TRUE(pcmpull::probeDecode(fx.path(), "--start 0.5", out));
  // blockAlign 6 is two channels of 3-byte samples.
  const std::size_t from = sampleAt(0.5, fx.expected().size(), 6) * 6;
  EXPECT_TRUE(out == Bytes(fx.expected().begin() + static_cast<std::ptrdiff_t>(from), fx.expected().end()));
}

TEST(FlacStreamTest, WidensIntoTheMostSignificantBits) {
  const FLAC__int32 left[] = {-1, 0x7FF};
  const FLAC__int32 right[] = {1, -0x800};
  const FLAC__int32* planes[] = {left, right};
  std::uint8_t out[8] = {};
  FlacStream::interleave(planes, 2, 2, 12, 2, out);
  // Two channels of two 12-bit samples widen into 2-byte little-endian slots, interleaved left
  // then right. -1 becomes 0xFFF0, 1 becomes 0x0010, 0x7FF becomes 0x7FF0 and -0x800 becomes
  // 0x8000.
  const std::uint8_t expected[8] = {0xF0, 0xFF, 0x10, 0x00, 0xF0, 0x7F, 0x00, 0x80};
  EXPECT_EQ(0, std::memcmp(out, expected, 8));
}

}  // namespace
