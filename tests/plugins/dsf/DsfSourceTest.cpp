// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/dsd/DsdPull.h"
#include "fixtures/id3/Id3Writer.h"
#include "plugins/dsf/DsfHeader.h"

namespace {

using namespace fixtures::dsd;
namespace id3 = fixtures::id3;

// Tests the DSF source plug-in from DsfSource.so against files built by the dsf() fixture. The
// tests cover identity, the audio description derived from the header, refusal of each corrupted
// header field with its own error code, tags read through the metadata pointer, and playback
// through pull() when streaming and when loading to RAM. putLe writes the low n bytes of a value
// little-endian at a byte offset. This lets each case start from a valid file and break exactly
// one field. Tests that check errors hook an EventLog through setCallback before loading.
void putLe(Bytes& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

class DsfSourceTest : public ::testing::Test {
 protected:
  // Writes into the per-test temporary directory and returns the path. The default name is shared,
  // so a later call overwrites the earlier file.
  std::string write(const Bytes& bytes, const std::string& name = "a.dsf") {
    const std::string path = dir.file(name);
    fixtures::writeFile(path, bytes);
    return path;
  }
  fixtures::TempDir dir;
  PluginModule module{"DsfSource.so"};
};

TEST_F(DsfSourceTest, IdentityAndExtension) {
  auto d = module.create();
  ASSERT_NE(d, nullptr);
  _tagPluginVersionInfo v{};
  d->getVersionInfo(v);
  EXPECT_STREQ(v.name, "DSF");
  EXPECT_STREQ(v.extensions, "dsf");
  EXPECT_EQ(v.version[0], 1u);
  EXPECT_EQ(d->getPluginType(), 6);
  // Extension matching ignores case but needs the leading dot: ".DSF" matches, "dsf" does not.
  EXPECT_TRUE(d->checkExt(".DSF"));
  EXPECT_FALSE(d->checkExt("dsf"));
  EXPECT_FALSE(d->checkExt(".dff"));
}

TEST_F(DsfSourceTest, StereoDsd64Description) {
  // DSD64 stereo with 16 groups. sampleRate is 2822400 / frameRatio 16 = 176400. blockAlign is 2
  // channels × 3 bytes of 24-bit output. bitRate is 2822400 × 2 and bytesPerSecond is 5644800 / 8.
  // sampleCount is 16 × 4096 bytes × 8 one-bit samples. Data starts at byte 92 and spans 16 × 8192
  // bytes, so duration is 131072 / 705600 s.
  const auto f = dsf({.channels = 2, .rate = 2822400, .groups = 16, .lastUsed = 4096});
  auto d = module.create();
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  ASSERT_TRUE(d->loadAudioInfo(write(f.file).c_str(), info, offset, size));
  EXPECT_EQ(info.formatType, 6);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sampleRate, 176400u);
  EXPECT_EQ(info.bitsPerSample, 24);
  EXPECT_EQ(info.blockAlign, 6);
  EXPECT_EQ(info.bitRate, 5644800u);
  EXPECT_EQ(info.bytesPerSecond, 705600u);
  EXPECT_EQ(info.frameRatio, 16);
  EXPECT_EQ(info.sampleCount, 16u * 4096 * 8);
  EXPECT_EQ(offset, 92u);
  EXPECT_EQ(size, 16u * 8192);
  EXPECT_NEAR(info.duration, 131072.0 / 705600.0, 1e-12);
}

TEST_F(DsfSourceTest, HeaderFaultsAreRefusedWithTheirCode) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint64_t value;
    int bytes;
    ErrorCode code;
  };
  // Each case overwrites one header field at its offset with `bytes` little-endian bytes. "data
  // size below its header" sets 11, less than the 12 bytes of the data chunk's own header.
  const Case cases[] = {
      {"DSD id", 0, 0x20465344, 4, 0x030300},  // "DSF "
      {"DSD size", 4, 29, 8, 0x030200},
      {"fmt id", 28, 0x746d6620, 4, 0x030300},
      {"fmt size", 32, 48, 8, 0x030200},
      {"version", 40, 2, 4, 0x020100},
      {"format id", 44, 1, 4, 0x020100},
      {"channel type", 48, 8, 4, 0x020100},
      {"7 channels", 52, 7, 4, 0x020100},
      {"0 channels", 52, 0, 4, 0x020100},
      {"rate 44100", 56, 44100, 4, 0x020300},
      {"rate DSD2048", 56, 90316800, 4, 0x020300},
      {"8 bits MSB first", 60, 8, 4, 0x020200},
      {"block size", 72, 2048, 4, 0x020100},
      {"reserved", 76, 1, 4, 0x020100},
      {"data id", 80, 0x65746164, 4, 0x030300},  // "date"
      {"data size below its header", 84, 11, 8, 0x030200},
  };
  const auto f = dsf({.channels = 2, .groups = 1});
  for (const Case& c : cases) {
    // Each case patches a fresh copy, so earlier patches never carry over.
    Bytes bytes = f.file;
    putLe(bytes, c.offset, c.value, c.bytes);
    fixtures::dsd::EventLog log;
    auto d = module.create();
    d->setCallback(&EventLog::callback, &log);
    audioInfo_t info{};
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    EXPECT_FALSE(d->loadAudioInfo(write(bytes).c_str(), info, offset, size)) << c.what;
    // Exactly one error must be logged: 0x85000000 OR'd with the case's code. getErrorCode() stays
    // 0 because the failure is reported through the callback.
    EXPECT_EQ(log.errors(), std::vector<unsigned>{0x85000000u | c.code}) << c.what;
    EXPECT_EQ(d->getErrorCode(), 0u);
  }
}

TEST_F(DsfSourceTest, EmptyOrMissingFile) {
  fixtures::dsd::EventLog log;
  auto d = module.create();
  d->setCallback(&EventLog::callback, &log);
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  EXPECT_FALSE(d->loadAudioInfo(write({}).c_str(), info, offset, size));
  EXPECT_FALSE(d->loadAudioInfo(dir.file("none.dsf").c_str(), info, offset, size));
  // Both failures land in one log in call order, each with its own code.
  EXPECT_EQ(log.errors(), (std::vector<unsigned>{0x85030600u, 0x85010100u}));
}

// A data size beyond the file never sizes a load beyond the file.
TEST_F(DsfSourceTest, DataSizeIsKeptInsideTheFile) {
  Bytes bytes = dsf({.channels = 2, .groups = 2}).file;
  // The 8-byte data size at offset 84 points far past the file. Given the real file size,
  // parseDsfHeader must clamp it to the two groups present, 2 × 8192 bytes, and still succeed.
  putLe(bytes, 84, 0x7FFFFFFFFFFFull, 8);
  DsfHeader header;
  ASSERT_EQ(parseDsfHeader(bytes.data(), bytes.size(), bytes.size(), header), 0u);
  EXPECT_EQ(header.dataSize, 2u * 8192);
}

TEST_F(DsfSourceTest, TagsFromTheMetadataPointer) {
  const Bytes tag = id3::tag(3, {{"TIT2", id3::textBody(0, id3::ascii("Title"))},
                                 {"TPE1", id3::textBody(3, id3::ascii("Artist"))},
                                 {"TALB", id3::textBody(0, id3::ascii("Album"))},
                                 {"TPE2", id3::textBody(0, id3::ascii("Band"))}});
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
    std::string title;
    std::string albumArtist;
  };
  Bytes badPointer = dsf({.groups = 1, .id3 = tag}).file;
  // Offset 20 holds the 8-byte metadata pointer. Byte 200 lies inside the audio data, where no ID3
  // tag starts.
  putLe(badPointer, 20, 200, 8);
  Bytes brokenTag = dsf({.groups = 1, .id3 = tag}).file;
  // The tag follows the 92-byte header and one 8192-byte group, so this index is byte 3 of the
  // tag.
  brokenTag[92 + 8192 + 3] = 9;  // major version 9
  // Only a tag that is found but cannot be parsed fails the call. A zero pointer, or one not at
  // ID3, succeeds with empty fields. TPE2 supplies albumArtist.
  const Case cases[] = {
      {"tag", dsf({.groups = 1, .id3 = tag}).file, true, "Title", "Band"},
      {"pointer 0", dsf({.groups = 1}).file, true, "", ""},
      {"pointer not at ID3", badPointer, true, "", ""},
      {"unreadable tag", brokenTag, false, "", ""},
  };
  for (const Case& c : cases) {
    fixtures::dsd::EventLog log;
    auto d = module.create();
    d->setCallback(&EventLog::callback, &log);
    audioTagInfo_t tags;
    EXPECT_EQ(d->loadAudioTagInfo(write(c.file).c_str(), tags), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(log.errors(), std::vector<unsigned>{0x85030400u}) << c.what;
      continue;
    }
    EXPECT_EQ(tags.title, c.title) << c.what;
    EXPECT_EQ(tags.albumArtist, c.albumArtist) << c.what;
    if (!c.title.empty()) {
      EXPECT_EQ(tags.artist, "Artist");
      EXPECT_EQ(tags.album, "Album");
    }
  }
}

// Start positions: rounded down to a group while streaming, up when loading to RAM.
TEST_F(DsfSourceTest, StartPositionAlignsToBlockGroups) {
  struct Case {
    double start;
    bool ram;
    int firstGroup;
  };
  // With ten groups, 0.55 lands at 5.5 groups: streaming starts at group 5 and RAM at group 6. 0.5
  // is exactly group 5 either way. 0.99 rounds up to group 10, so want is empty.
  const Case cases[] = {
      {0.55, false, 5}, {0.55, true, 6}, {0.5, false, 5},
      {0.5, true, 5},   {0.0, true, 0},  {0.99, true, 10},  // past the last group: nothing to load
  };
  const auto f = dsf({.channels = 2, .groups = 10, .lastUsed = 4096, .seed = 21});
  const std::string path = write(f.file);
  const std::size_t groupStream = 2 * 4096;
  for (const Case& c : cases) {
    PullOptions o;
    o.start = c.start;
    o.ram = c.ram;
    PullResult r;
    pull(module, path, o, r);
    ASSERT_TRUE(r.ended) << c.start << " " << c.ram;
    const Bytes got = interleave(r.out, 2);
    const Bytes want(f.stream.begin() + static_cast<long>(groupStream * static_cast<std::size_t>(c.firstGroup)),
                     f.stream.end());
    // RAM output may carry padding past the wanted bytes, so only its prefix is compared.
    // Streaming must also match in length.
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << c.start << " " << c.ram;
    if (!c.ram) {
      EXPECT_EQ(got.size(), want.size());
    }
  }
}

// A trailing partial group (broken file): streaming plays it, a load to RAM
// keeps whole groups only and still completes.
TEST_F(DsfSourceTest, TrailingPartialGroup) {
  const auto f = dsf({.channels = 2, .groups = 2, .lastUsed = 4096, .partialBytes = 2 * 100, .seed = 5});
  const std::string path = write(f.file);
  for (bool ram : {false, true}) {
    PullOptions o;
    o.ram = ram;
    PullResult r;
    pull(module, path, o, r);
    ASSERT_TRUE(r.ended) << ram;
    EXPECT_EQ(r.events.count(RamLoadCompleted), ram ? 1 : 0);
    EXPECT_EQ(r.events.count(RamLoadStopped), 0);
    const Bytes got = interleave(r.out, 2);
    // RAM keeps the two whole groups, 2 channels × 8192 bytes. Streaming delivers the whole
    // stream, including the trailing 200 bytes.
    const std::size_t whole = 2 * 8192;
    const std::size_t expected = ram ? whole : f.stream.size();
    ASSERT_GE(got.size(), expected);
    EXPECT_TRUE(std::equal(f.stream.begin(), f.stream.begin() + static_cast<long>(expected), got.begin())) << ram;
  }
}

TEST_F(DsfSourceTest, RamLoadReportsDsdSeconds) {
  // Two seconds at DSD64 mono: 705,600 bytes = 172.27 groups.
  const auto f = dsf({.channels = 1, .groups = 173, .lastUsed = 4096, .seed = 3});
  PullOptions o;
  o.ram = true;
  PullResult r;
  pull(module, write(f.file), o, r);
  ASSERT_TRUE(r.ended);
  std::vector<std::uint64_t> progress;
  // 99 marks that no RamLoadCompleted event was seen.
  std::uint64_t completed = 99;
  for (const Event& e : r.events.all()) {
    if (e.state == RamLoadProgress) progress.push_back(e.value);
    if (e.state == RamLoadCompleted) completed = e.value;
  }
  // Progress counts whole DSD seconds. 173 × 4096 = 708608 mono bytes at 352800 bytes per second
  // is just over 2 s, so the events are 0, 1, 2 and completion reports 2.
  EXPECT_EQ(progress, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(completed, 2u);
}

}  // namespace
