// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "contract/PluginType.h"
#include "fixtures/TempDir.h"
#include "fixtures/mp4/Mp4Writer.h"
#include "plugins/alac/AlacSource.h"
#include "plugins/flac/PcmPull.h"

namespace {

using pcmpull::Bytes;
namespace mp4 = fixtures::mp4;

struct AlacCase {
  const char* name;
  int channels;
  int rate;
  int bits;
  double seconds;
};

// An ALAC file from ffmpeg and ffmpeg's own decode of it.
bool makeAlac(const fixtures::TempDir& dir, const AlacCase& c, std::string& path, Bytes& expected) {
  // The file lands in the fixture's temporary directory under the case name, so each case in a
  // loop gets its own file.
  path = dir.file(std::string(c.name) + ".m4a");
  // Only 6 and 1 are mapped specially; any other count becomes stereo, so a case with 3 or 4
  // channels would produce a stereo file and fail the channel check below.
  const std::string layout = c.channels == 6 ? "5.1" : c.channels == 1 ? "mono" : "stereo";
  // The ffmpeg lavfi noise source at amplitude 0.5 gives audio that barely compresses. Bits other
  // than 16 request the s32p sample format. std::to_string prints the length with six decimals,
  // e.g. 0.3 becomes "0.300000".
  const std::string make = "ffmpeg -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(c.seconds) +
                           ":r=" + std::to_string(c.rate) + ":a=0.5 -af aformat=channel_layouts=" + layout +
                           " -c:a alac -sample_fmt " + (c.bits == 16 ? "s16p" : "s32p") + " " + path;
  // ffmpeg's own decode of the ALAC file is the reference; for 24 bits it is written as s24le, so
  // each sample takes 3 bytes.
  const std::string ref = path + ".raw";
  const std::string decode = "ffmpeg -v error -y -i " + path + " -f s" + std::to_string(c.bits) + "le " + ref;
  // If either command fails, the function returns false before `expected` is touched.
  if (!pcmpull::run(make) || !pcmpull::run(decode)) return false;
  expected = fixtures::readFile(ref);
  // An empty reference is treated as a failure, so later size divisions never work on zero frames.
  return !expected.empty();
}

// Each test gets a fresh temporary directory and its own load of the plug-in library; only the
// first test asserts that the load worked.
class AlacSourceTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  pcmpull::Module module{"AlacSource.so"};
};

TEST_F(AlacSourceTest, DecodesBitIdenticalToFfmpegStreamingAndRam) {
  ASSERT_TRUE(module.loaded());
  // The cases cover 16 and 24 bits, mono, stereo and 5.1, and rates from 22050 to 96000. For
  // example, 0.3 s at 44100 Hz gives 13230 frames.
  const AlacCase cases[] = {{"s16_44k_stereo", 2, 44100, 16, 0.3},
                            {"s16_22k_mono", 1, 22050, 16, 0.25},
                            {"s24_96k_stereo", 2, 96000, 24, 0.2},
                            {"s24_48k_5_1", 6, 48000, 24, 0.2}};
  for (const AlacCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    Bytes expected;
    ASSERT_TRUE(makeAlac(dir, c, path, expected));
    // Every file is decoded twice, once streamed and once fully in RAM, and both must reproduce
    // ffmpeg's samples.
    for (const bool ram : {false, true}) {
      SCOPED_TRACE(ram ? "ram" : "streaming");
      pcmpull::Result r;
      pcmpull::Options o;
      o.ram = ram;
      pcmpull::decode(module, path, o, r);
      ASSERT_TRUE(r.prepared);
      EXPECT_TRUE(r.finished);
      EXPECT_TRUE(r.events.errors().empty());
      EXPECT_EQ(r.info.formatType, PluginType::Alac);
      EXPECT_EQ(r.info.frameRatio, 1);
      EXPECT_EQ(r.info.channels, c.channels);
      EXPECT_EQ(r.info.sampleRate, static_cast<std::uint32_t>(c.rate));
      EXPECT_EQ(r.info.bitsPerSample, c.bits);
      // One frame holds all channels, e.g. 2 × 16 / 8 = 4 bytes or 6 × 24 / 8 = 18 bytes. The
      // reported sample count must equal the reference's frame count.
      const std::size_t frameBytes = static_cast<std::size_t>(c.channels) * c.bits / 8;
      EXPECT_EQ(r.info.sampleCount, expected.size() / frameBytes);
      if (ram) {
        // RAM delivery may end with zero fill; the allowance here is 4096 frames' worth of bytes,
        // while streaming must match byte for byte.
        EXPECT_TRUE(pcmpull::equalsWithZeroTail(r.pcm, expected, 4096 * frameBytes));
      } else {
        EXPECT_TRUE(r.pcm == expected) << r.pcm.size() << " vs " << expected.size();
      }
    }
  }
}

TEST_F(AlacSourceTest, StartRestartsAtThePacketHoldingThePosition) {
  std::string path;
  Bytes expected;
  // 13230 frames: packets start at 0, 4096, 8192, 12288.
  ASSERT_TRUE(makeAlac(dir, {"start", 2, 44100, 16, 0.3}, path, expected));
  // 0.3 s at 44100 Hz is 13230 frames of 4 bytes each (stereo, 16 bits).
  ASSERT_EQ(expected.size(), 13230u * 4);
  for (const bool ram : {false, true}) {
    SCOPED_TRACE(ram ? "ram" : "streaming");
    pcmpull::Result r;
    pcmpull::Options o;
    o.ram = ram;
    o.start = 0.5;  // frame 6615 lies in the packet that starts at 4096
    pcmpull::decode(module, path, o, r);
    // Output resumes at frame 4096, the first frame of the packet holding frame 6615, not at frame
    // 6615 itself. So the expected tail starts 4096 × 4 bytes into the reference.
    const Bytes tail(expected.begin() + 4096 * 4, expected.end());
    EXPECT_TRUE(ram ? pcmpull::equalsWithZeroTail(r.pcm, tail, 4096 * 4) : r.pcm == tail);
  }
}

TEST_F(AlacSourceTest, SeekRestartsAtThePacketHoldingTheTarget) {
  std::string path;
  Bytes expected;
  // 1.5 s mono at 8000 Hz is 12000 frames, held in packets starting at 0, 4096 and 8192.
  ASSERT_TRUE(makeAlac(dir, {"seek", 1, 8000, 16, 1.5}, path, expected));
  pcmpull::Result r;
  pcmpull::Options o;
  // Reads go in blocks of 512 frames, and the seek is issued once the first block has been
  // delivered.
  o.block = 512;
  o.seekAfterFrames = 512;
  o.seekSeconds = 1;  // frame 8000: the packet at 4096 (12000 frames, 3 packets)
  pcmpull::decode(module, path, o, r);
  EXPECT_TRUE(r.finished);
  // Mono 16-bit frames are 2 bytes, so the packet at frame 4096 starts at byte 8192.
  const Bytes tail(expected.begin() + 4096 * 2, expected.end());
  // The output after the seek may open with silence but must end with exactly the data from the
  // restart packet onward.
  EXPECT_TRUE(pcmpull::endsWithAfterSilence(r.afterSeek, tail));
}

// The same checks go through the separate probe program, driven by command-line options instead of
// the test harness.
TEST_F(AlacSourceTest, ProbeDecodeMatchesFfmpeg) {
  std::string path;
  Bytes expected;
  ASSERT_TRUE(makeAlac(dir, {"probe", 2, 48000, 24, 0.3}, path, expected));  // 14400 frames
  Bytes out;
  ASSERT_TRUE(pcmpull::probeDecode(path, "", out));
  EXPECT_TRUE(out == expected);
  ASSERT_TRUE(pcmpull::probeDecode(path, "--ram", out));
  EXPECT_TRUE(out == expected);
  // Frame 7200 lies in the packet that starts at 4096.
  ASSERT_TRUE(pcmpull::probeDecode(path, "--start 0.5", out));
  // A start of 0.5 is half of the 14400 frames, i.e. frame 7200. That frame falls in the packet
  // covering 4096 to 8191, and 24-bit stereo frames are 6 bytes, so the output begins at byte 4096
  // × 6.
  EXPECT_TRUE(out == Bytes(expected.begin() + 4096 * 6, expected.end()));
}

// The walk's view of a byte-exact file.
struct Walked {
  bool ok = false;
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::vector<unsigned> errors;
};

// The bytes are written to the same "edge.m4a" on every call. A caller-supplied source stays
// usable after the walk, so its tables can be inspected. The callback is registered before loading
// so that errors raised during the walk are logged.
Walked walk(const fixtures::TempDir& dir, const Bytes& bytes, AlacSource* source = nullptr) {
  const std::string path = dir.file("edge.m4a");
  fixtures::writeFile(path, bytes);
  AlacSource local;
  AlacSource& s = source != nullptr ? *source : local;
  pcmpull::EventLog log;
  Walked w;
  s.setCallback(&pcmpull::EventLog::callback, &log);
  w.ok = s.loadAudioInfo(path.c_str(), w.info, w.offset, w.size);
  w.errors = log.errors();
  return w;
}

TEST_F(AlacSourceTest, DescribesAByteExactFile) {
  mp4::Track t;
  const Walked w = walk(dir, mp4::alacFile(t));
  ASSERT_TRUE(w.ok);
  EXPECT_TRUE(w.errors.empty());
  EXPECT_EQ(w.info.sampleRate, 44100u);
  EXPECT_EQ(w.info.sampleCount, 10000u);
  EXPECT_EQ(w.info.channels, 2);
  // A stereo 16-bit frame is 4 bytes, and the bit rate is 44100 frames × 4 bytes × 8 bits = 44100
  // × 32.
  EXPECT_EQ(w.info.blockAlign, 4);
  EXPECT_EQ(w.info.bitRate, 44100u * 32);
  EXPECT_EQ(w.offset, 20u + 8u);  // ftyp, then the mdat header
  // The default track's sample data is 300 bytes. The chunk-offset cases below accept 0, 100 and
  // 220 as chunk starts but not 150 or 400.
  EXPECT_EQ(w.size, 300u);
}

// Zeros after the last box (short of a box header, or a header of size 0,
// "to the end of the file") leave the file as it was.
TEST_F(AlacSourceTest, ZerosAppendedAfterTheLastBoxAreIgnored) {
  mp4::Track t;
  const Bytes clean = mp4::alacFile(t);
  // The counts 3 and 7 are shorter than an 8-byte box header, 8 is exactly one all-zero header,
  // and 4096 is a long run. None of them may change the result.
  for (const std::size_t zeros : {3u, 7u, 8u, 4096u}) {
    SCOPED_TRACE(zeros);
    Bytes file = clean;
    file.resize(file.size() + zeros, 0);
    const Walked w = walk(dir, file);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(w.info.sampleCount, 10000u);
    EXPECT_EQ(w.offset, 20u + 8u);
    EXPECT_EQ(w.size, 300u);
  }
}

// A version 1 media header carries a 64-bit duration; 2^32 + 96000 only comes out right if all 64
// bits are read.
TEST_F(AlacSourceTest, ReadsTheVersion1MediaHeader) {
  mp4::Track t;
  t.mdhdVersion = 1;
  t.timeScale = 96000;
  t.duration = 0x100000000ull + 96000;
  const Walked w = walk(dir, mp4::alacFile(t));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.info.sampleRate, 96000u);
  EXPECT_DOUBLE_EQ(w.info.duration, static_cast<double>(t.duration) / 96000.0);
}

// Offsets are given relative to the start of the sample data. `wide` selects 64-bit table entries,
// and an empty list writes no chunk-offset table at all. Each rejected layout must report exactly
// the one code listed below.
TEST_F(AlacSourceTest, ChunkOffsetsMustMatchPacketsEndToEnd) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> offsets;
    bool wide;
    bool accepted;
  } cases[] = {
      {"one chunk at mdat", {0}, false, true},
      {"chunks on packet boundaries", {0, 220}, false, true},
      {"64-bit offsets", {0, 100}, true, true},
      {"no table", {}, false, true},
      {"first chunk after a gap", {4}, false, false},
      {"second chunk inside a packet", {0, 150}, false, false},
      {"chunk beyond the packets", {0, 400}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mp4::Track t;
    t.chunkOffsets = c.offsets;
    t.wideChunkOffsets = c.wide;
    const Walked w = walk(dir, mp4::alacFile(t));
    EXPECT_EQ(w.ok, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(w.errors, std::vector<unsigned>{0x83020100});
    }
  }
}

TEST_F(AlacSourceTest, RefusesMalformedBoxesWithoutReadingPastThem) {
  mp4::Track overrun;
  // A child that claims more than its parent holds.
  overrun.extraMoov = mp4::boxWithSize("free", 5000, {});
  Walked w = walk(dir, mp4::alacFile(overrun));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.errors, (std::vector<unsigned>{0x83030500, 0x83030100}));

  mp4::Track tooSmall;
  // A declared box size of 4 is smaller than the box header itself.
  tooSmall.extraMoov = mp4::boxWithSize("free", 4, {});
  w = walk(dir, mp4::alacFile(tooSmall));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.errors.front(), 0x83030500u);

  // 40 nested containers: the walk stops at depth 32 with one report per level.
  Bytes nested = mp4::box("free", {});
  // The loop wraps the "free" box in 40 "udta" containers, nesting it 40 levels deep inside the
  // track's extra data.
  for (int i = 0; i < 40; ++i) nested = mp4::box("udta", nested);
  mp4::Track deep;
  deep.extraMoov = nested;
  w = walk(dir, mp4::alacFile(deep));
  EXPECT_FALSE(w.ok);
  ASSERT_FALSE(w.errors.empty());
  // Every report from the too-deep nesting carries the same code, whatever the level.
  for (unsigned e : w.errors) EXPECT_EQ(e, 0x83030100u);

  // A packet count that no file of this size could hold is refused, not allocated.
  mp4::Track liar;
  // One stts entry claims 0x7FFFFFFF packets of one frame each.
  liar.stts = {{0x7FFFFFFF, 1}};
  w = walk(dir, mp4::alacFile(liar));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.errors.front(), 0x83030500u);

  mp4::Track other;
  // A track whose codec is "mp4a" is rejected with a single error code.
  other.codec = "mp4a";
  w = walk(dir, mp4::alacFile(other));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.errors, std::vector<unsigned>{0x83020100});
}

TEST_F(AlacSourceTest, PacketTablesAndPositions) {
  mp4::Track t;
  // Counts of 2^31 and more are skipped; the size table lists more packets than stts.
  t.stts = {{2, 4096}, {0x80000000u, 7}, {1, 1808}};
  // Four packet sizes are given, but only three packets have durations.
  t.packetSizes = {100, 120, 80, 50};
  t.chunkOffsets = {0};
  AlacSource source;
  const Walked w = walk(dir, mp4::alacFile(t), &source);
  ASSERT_TRUE(w.ok);
  // The frame table comes from stts: two packets of 4096 frames start at 0 and 4096, and one of
  // 1808 starts at 8192. It then closes with the end position 8192 + 1808 = 10000; the 2^31 entry
  // adds nothing.
  EXPECT_EQ(source.getFrameTable(), (std::vector<std::uint64_t>{0, 4096, 8192, 10000}));
  // 10000 frames of 4 bytes each.
  EXPECT_EQ(source.getTotalBytes(), 40000u);
  EXPECT_EQ(source.getPacketCount(), 4u);
  audioTagInfo_t none;
  // setAudioInfo and prePlaying run before getReadSizeDataCount is queried.
  source.setAudioInfo(w.info, none, w.offset, w.size);
  source.prePlaying();
  // Byte positions map to packets: bytes 0 to 16383 (4096 frames × 4) give packet 0, 16384 gives
  // packet 1, and the largest possible offset gives 3.
  EXPECT_EQ(source.getReadSizeDataCount(0), 0u);
  EXPECT_EQ(source.getReadSizeDataCount(4096 * 4 - 1), 0u);
  EXPECT_EQ(source.getReadSizeDataCount(4096 * 4), 1u);
  EXPECT_EQ(source.getReadSizeDataCount(~0ull), 3u);
}

TEST_F(AlacSourceTest, ReadsTextTags) {
  mp4::Track t;
  // "\xA9" is written as its own literal before the hex letters "A" and "a", since "\xA9ART" would
  // otherwise extend the hex escape.
  t.tags = {{"\xA9nam", "Title"},
            {"\xA9"
             "ART",
             "Artist"},
            {"\xA9"
             "alb",
             "Album"},
            {"aART", "Band"},
            {"\xA9too", "encoder"}};
  const std::string path = dir.file("tags.m4a");
  fixtures::writeFile(path, mp4::alacFile(t));
  // Tags are read through the plug-in's public interface, not through AlacSource directly.
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  audioTagInfo_t tags;
  ASSERT_TRUE(decoder->loadAudioTagInfo(path.c_str(), tags));
  EXPECT_EQ(tags.title, "Title");
  EXPECT_EQ(tags.artist, "Artist");
  EXPECT_EQ(tags.album, "Album");
  EXPECT_EQ(tags.albumArtist, "Band");

  // An empty "data" payload gives an empty text; a "meta" of 4 bytes is skipped.
  mp4::Track empty;
  empty.tags = {{"\xA9nam", ""}};
  empty.extraMoov = mp4::box("meta", mp4::be32(0));
  fixtures::writeFile(path, mp4::alacFile(empty));
  audioTagInfo_t none;
  // The title starts as "old", so the check proves that an empty stored title overwrites an
  // earlier value.
  none.title = "old";
  ASSERT_TRUE(decoder->loadAudioTagInfo(path.c_str(), none));
  EXPECT_EQ(none.title, "");

  // A tagger stores several values of one field as several "data" boxes.
  AlacCase c{"multi", 2, 44100, 16, 0.1};
  std::string tagged;
  Bytes unused;
  ASSERT_TRUE(makeAlac(dir, c, tagged, unused));
  // mutagen writes two artist values, three genres, one title and a track pair (3, 12). The
  // plug-in must join repeated values with "; " and format the pair as "3/12".
  ASSERT_TRUE(
      pcmpull::run("/usr/bin/python3 -c \"import mutagen.mp4 as m, sys; f = m.MP4(sys.argv[1]); "
                   "f['\\xa9ART'] = ['One', 'Two']; f['\\xa9gen'] = ['Jazz', 'Soul', 'Funk']; "
                   "f['\\xa9nam'] = ['Only']; f['trkn'] = [(3, 12)]; f.save()\" " +
                   tagged));
  audioTagInfo_t multi;
  ASSERT_TRUE(decoder->loadAudioTagInfo(tagged.c_str(), multi));
  EXPECT_EQ(multi.artist, "One; Two");
  EXPECT_EQ(multi.genre, "Jazz; Soul; Funk");
  EXPECT_EQ(multi.title, "Only");
  EXPECT_EQ(multi.trackNumber, "3/12");
}

TEST_F(AlacSourceTest, Identity) {
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  // The plug-in type is checked against the literal number 4.
  EXPECT_EQ(decoder->getPluginType(), 4);
  _tagPluginVersionInfo v{};
  decoder->getVersionInfo(v);
  EXPECT_STREQ(v.name, "ALAC");
  EXPECT_STREQ(v.extensions, "m4a");
  // The extension check ignores letter case but accepts only m4a, not mp4.
  EXPECT_TRUE(decoder->checkExt(".M4A"));
  EXPECT_FALSE(decoder->checkExt(".mp4"));
}

}  // namespace
