// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/dsd/DsdPull.h"
#include "fixtures/id3/Id3Writer.h"
#include "framework/StringConverter.h"
#include "plugins/dsdiff/DsdiffChunks.h"

namespace {

using namespace fixtures::dsd;
namespace id3 = fixtures::id3;

// Runs the chunk walk directly on bytes in memory, without the plug-in module, and returns
// readLayout's code.
ErrorCode layoutOf(const Bytes& file, dsdiff::Layout& layout) {
  dsdiff::MemorySource source(file.data(), file.size());
  return dsdiff::readLayout(source, layout);
}

// FS holds the rate as 4 big-endian bytes, and CHNL holds only a 2-byte big-endian channel count.
// concat takes its first argument by value and returns it extended.
Bytes fsSub(std::uint32_t rate) { return subChunk("FS  ", be(rate, 4)); }
Bytes chnlSub(int channels) { return subChunk("CHNL", be(static_cast<std::uint64_t>(channels), 2)); }
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A valid sound chunk of 64 bytes for cases that need sound data to be present.
const Chunk kSound{"DSD ", Bytes(64, 0x55)};

class DsdiffSourceTest : public ::testing::Test {
 protected:
  // Numbers each file (a1.dff, a2.dff, …), so cases within one test never overwrite each other's
  // files.
  std::string write(const Bytes& bytes) {
    const std::string path = dir.file("a" + std::to_string(++count) + ".dff");
    fixtures::writeFile(path, bytes);
    return path;
  }
  fixtures::TempDir dir;
  int count = 0;
  PluginModule module{"DsdiffSource.so"};
};

TEST_F(DsdiffSourceTest, IdentityAndStereoDsd128Description) {
  auto d = module.create();
  ASSERT_NE(d, nullptr);
  _tagPluginVersionInfo v{};
  d->getVersionInfo(v);
  EXPECT_STREQ(v.name, "DSDIFF");
  EXPECT_STREQ(v.extensions, "dff");
  EXPECT_EQ(d->getPluginType(), 7);
  EXPECT_TRUE(d->checkExt(".DfF"));
  EXPECT_FALSE(d->checkExt(".dsf"));

  // The expectations follow from 5644800 Hz stereo: sampleRate 352800 = 5644800 / frameRatio 16,
  // blockAlign 6 = 2 channels × 3 bytes, bytesPerSecond 1411200 = 5644800 / 8 × 2, and bitRate
  // 11289600 = 5644800 × 2.
  const auto f = dff({.channels = 2, .rate = 5644800, .bytes = 1000});
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  ASSERT_TRUE(d->loadAudioInfo(write(f.file).c_str(), info, offset, size));
  EXPECT_EQ(info.formatType, 7);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sampleCount, 0u);
  EXPECT_EQ(info.sampleRate, 352800u);
  EXPECT_EQ(info.bitsPerSample, 24);
  EXPECT_EQ(info.blockAlign, 6);
  EXPECT_EQ(info.bytesPerSecond, 1411200u);
  EXPECT_EQ(info.bitRate, 11289600u);
  EXPECT_EQ(info.frameRatio, 16);
  EXPECT_EQ(size, 1000u);
  // offset and size must frame exactly the sound bytes the writer put in the file.
  EXPECT_EQ(Bytes(f.file.begin() + static_cast<long>(offset), f.file.begin() + static_cast<long>(offset + size)),
            f.stream);
}

// Faults of the container: each refused with its code, never read past a chunk.
TEST_F(DsdiffSourceTest, ContainerFaultsAreRefused) {
  const Chunk goodProp = prop(2822400, 2);
  Bytes notFrm8 = dffFile({goodProp, kSound});
  // Byte 3 is the last letter of the FRM8 ID, so this breaks only the form ID.
  notFrm8[3] = 'X';
  Bytes propPastFile = dffFile({goodProp});
  // Dropping 10 bytes leaves the PROP header claiming more bytes than the file holds.
  propPastFile.resize(propPastFile.size() - 10);
  struct Case {
    const char* what;
    Bytes file;
    ErrorCode code;
  };
  // Each case pairs a broken container with the exact code readLayout must return. In "sub-chunk
  // past PROP", an FS header declares 400 bytes inside a PROP that cannot hold them.
  const Case cases[] = {
      {"no FRM8", notFrm8, 0x030300},
      {"form type", dffFile({goodProp, kSound}, "DST "), 0x030100},
      {"no PROP", dffFile({kSound}), 0x030300},
      {"PROP without SND", dffFile({{"PROP", concat(Bytes{'S', 'N', 'X', ' '}, fsSub(2822400))}, kSound}), 0x030300},
      {"PROP shorter than 4", dffFile({{"PROP", Bytes{'S', 'N'}}, kSound}), 0x030300},
      {"no FS", dffFile({propOf(chnlSub(2)), kSound}), 0x030300},
      {"no CHNL", dffFile({propOf(fsSub(2822400)), kSound}), 0x030300},
      {"0 channels", dffFile({propOf(concat(fsSub(2822400), chnlSub(0))), kSound}), 0x020100},
      {"FS 44100", dffFile({prop(44100, 2), kSound}), 0x020300},
      {"FS field short", dffFile({propOf(concat(subChunk("FS  ", be(2822400, 2)), chnlSub(2))), kSound}), 0x030200},
      {"sub-chunk past PROP", dffFile({propOf(concat(chnlSub(2), concat(be(0x46532020, 4), be(400, 8)))), kSound}),
       0x030200},
      {"PROP past end of file", propPastFile, 0x030200},
      {"no sound data", dffFile({goodProp}), 0x030300},
      {"DST chunk", dffFile({goodProp, {"DST ", Bytes(8, 0)}}), 0x030100},
      {"DST after DSD", dffFile({goodProp, kSound, {"DST ", Bytes(8, 0)}}), 0x030100},
  };
  for (const Case& c : cases) {
    dsdiff::Layout layout;
    EXPECT_EQ(layoutOf(c.file, layout), c.code) << c.what;
  }
  // The module reports them with its own source.
  fixtures::dsd::EventLog log;
  auto d = module.create();
  d->setCallback(&EventLog::callback, &log);
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // cases[7] is the zero-channel file (0x020100), and the second call loads an empty file. The
  // module's log shows each code with 0x86 in the top byte.
  EXPECT_FALSE(d->loadAudioInfo(write(cases[7].file).c_str(), info, offset, size));
  EXPECT_FALSE(d->loadAudioInfo(write({}).c_str(), info, offset, size));
  EXPECT_EQ(log.errors(), (std::vector<unsigned>{0x86020100u, 0x86030600u}));
}

// An odd chunk size counts its pad byte; a cut-off file plays what it holds.
TEST_F(DsdiffSourceTest, SoundDataSizeRule) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::size_t cut;  // bytes removed from the end of the file
    std::uint64_t dataSize;
  };
  // 101 bytes are odd, so the pad byte counts and 102 are played. Without the pad byte only the
  // 101 present are played, and cutting 40 of 100 leaves 60.
  const Case cases[] = {
      {"even", 100, 0, 100},
      {"odd: pad byte played", 101, 0, 102},
      {"odd, pad byte missing", 101, 1, 101},
      {"cut short", 100, 40, 60},
  };
  for (const Case& c : cases) {
    Bytes file = dffFile({prop(2822400, 1), {"DSD ", Bytes(c.bytes, 0x33)}});
    file.resize(file.size() - c.cut);
    dsdiff::Layout layout;
    ASSERT_EQ(layoutOf(file, layout), 0u) << c.what;
    EXPECT_EQ(layout.dataSize, c.dataSize) << c.what;
  }
}

// A file followed by a gigabyte of zeros (a damaged copy, a preallocated
// file): the walk ends at the first header that cannot be a chunk instead
// of stepping through the zeros 12 bytes at a time.
TEST_F(DsdiffSourceTest, ZeroFilledTailEndsTheChunkWalk) {
  // Presents the given bytes followed by 1 GiB of zeros, and counts how many reads the walk makes.
  class ZeroTail : public dsdiff::ByteSource {
   public:
    explicit ZeroTail(const Bytes& head) : head_(head) {}
    std::uint64_t size() override { return head_.size() + (1ull << 30); }
    std::size_t readAt(std::uint64_t position, void* dest, std::size_t n) override {
      ++reads;
      // Clamping position to size() keeps the subtraction from wrapping, so a read past the end
      // returns 0 bytes.
      const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - std::min(size(), position)));
      auto* out = static_cast<std::uint8_t*>(dest);
      for (std::size_t i = 0; i < got; ++i) out[i] = position + i < head_.size() ? head_[position + i] : 0;
      return got;
    }
    int reads = 0;

   private:
    // Held by reference, so the bytes must outlive the source; here `file` is declared before
    // `source`.
    const Bytes& head_;
  };
  const Bytes file = dffFile({prop(2822400, 2), {"DSD ", Bytes(100, 0x33)}});
  ZeroTail source(file);
  dsdiff::Layout layout;
  ASSERT_EQ(dsdiff::readLayout(source, layout), 0u);
  EXPECT_EQ(layout.dataSize, 100u);
  // A handful of reads shows the walk stopped near the real data rather than scanning the zeros.
  EXPECT_LE(source.reads, 10);
}

// For title and artist, whichever of DIIN and ID3 comes later in the file decides. The album
// artist comes from the ID3 TPE2 frame in every case, because these DIIN chunks do not set it.
TEST_F(DsdiffSourceTest, TagsFromDiinAndId3ChunksLaterWins) {
  const Chunk id3Chunk{"ID3 ", id3::tag(3, {{"TIT2", id3::textBody(0, id3::ascii("Other"))},
                                            {"TPE1", id3::textBody(0, id3::ascii("Singer"))},
                                            {"TPE2", id3::textBody(0, id3::ascii("Band"))}})};
  const Chunk diinTrack = diin({{"DITI", "Track"}, {"DIAR", "Player"}});
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    std::string title;
    std::string artist;
  };
  const Case cases[] = {
      {"DIIN then ID3", {diinTrack, id3Chunk}, "Other", "Singer"},
      {"ID3 then DIIN", {id3Chunk, diinTrack}, "Track", "Player"},
      {"empty DIAR clears", {id3Chunk, diin({{"DIAR", ""}})}, "Other", ""},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks{prop(2822400, 2), kSound};
    chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
    auto d = module.create();
    audioTagInfo_t tags;
    ASSERT_TRUE(d->loadAudioTagInfo(write(dffFile(chunks)).c_str(), tags)) << c.what;
    EXPECT_EQ(tags.title, c.title) << c.what;
    EXPECT_EQ(tags.artist, c.artist) << c.what;
    EXPECT_EQ(tags.albumArtist, "Band") << c.what;
  }
}

TEST_F(DsdiffSourceTest, EditedMasterTextMustStayInsideItsChunk) {
  StringConverter converter;
  struct Case {
    const char* what;
    Bytes data;
    ErrorCode code;
  };
  // The cases are a 9-byte text length with only 2 bytes present, a sub-chunk header declaring 50
  // bytes with none following, and a 2-byte DIAR body too small for its 4-byte length. Zero bytes
  // after the last whole sub-chunk are accepted.
  const Case cases[] = {
      {"text length past sub-chunk", subChunk("DITI", concat(be(9, 4), Bytes{'a', 'b'})), 0x030200},
      {"sub-chunk past DIIN", concat(be(0x44495449, 4), be(50, 8)), 0x030200},
      {"no room for the length", subChunk("DIAR", Bytes{0, 0}), 0x030200},
      {"trailing padding", concat(subChunk("DITI", concat(be(2, 4), Bytes{'o', 'k'})), Bytes{0, 0}), 0},
  };
  for (const Case& c : cases) {
    audioTagInfo_t tags;
    EXPECT_EQ(dsdiff::parseEditedMaster(c.data.data(), c.data.size(), tags, converter), c.code) << c.what;
  }
  fixtures::dsd::EventLog log;
  auto d = module.create();
  d->setCallback(&EventLog::callback, &log);
  audioTagInfo_t tags;
  EXPECT_FALSE(d->loadAudioTagInfo(write(dffFile({prop(2822400, 2), kSound, {"DIIN", cases[0].data}})).c_str(), tags));
  // The module logs the parser's 0x030200 with 0x86 in the top byte.
  EXPECT_EQ(log.errors(), std::vector<unsigned>{0x86030200u});
}

// Start positions: whole stream frames (3C bytes) streaming, 3C² bytes loading to RAM.
TEST_F(DsdiffSourceTest, StartPositionAlignment) {
  const auto f = dff({.channels = 2, .rate = 2822400, .bytes = 6000, .seed = 4});
  const std::string path = write(f.file);
  struct Case {
    double start;
    bool ram;
    std::size_t firstByte;
  };
  // These offsets match start × 6000 bytes. For 0.3337 that gives 2002, rounded down to a multiple
  // of 6 when streaming and up to a multiple of 12 when loading to RAM. At 1.0 nothing is left to
  // compare.
  const Case cases[] = {
      {0.3337, false, 1998},  // trunc(2002.2) = 2002, down to 6
      {0.3337, true, 2004},   // up to 12
      {0.5, false, 3000},    {0.5, true, 3000}, {1.0, true, 6000},
  };
  for (const Case& c : cases) {
    PullOptions o;
    o.start = c.start;
    o.ram = c.ram;
    PullResult r;
    pull(module, path, o, r);
    ASSERT_TRUE(r.ended) << c.start << " " << c.ram;
    // Output may run past the expected bytes (the unwritten rest of a RAM buffer), so only the
    // leading part is compared.
    const Bytes got = interleave(r.out, 2);
    const Bytes want(f.stream.begin() + static_cast<long>(c.firstByte), f.stream.end());
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << c.start << " " << c.ram;
  }
}

}  // namespace
