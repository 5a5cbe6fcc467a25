// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "contract/PluginType.h"
#include "fixtures/TempDir.h"
#include "fixtures/id3/Id3Writer.h"
#include "fixtures/mp3/Mp3Writer.h"
#include "plugins/flac/PcmPull.h"
#include "plugins/mp3/Mp3Source.h"

namespace {

using pcmpull::Bytes;
namespace mp3 = fixtures::mp3;

// The options are passed to lame verbatim. infoTag records whether the first frame is an
// information frame instead of audio.
struct LameCase {
  const char* name;
  int rate;
  int channels;
  const char* options;
  bool infoTag;  // lame writes a Xing/"Info" frame
};

// A lame-encoded file and mpg123's decode of it, untrimmed unless `gapless`.
bool makeMp3(const fixtures::TempDir& dir, const LameCase& c, std::string& path, Bytes& expected,
             bool gapless = false) {
  // The WAV, MP3 and reference files are named after the case inside dir. The function returns
  // false if any tool fails or the reference is empty. expected is only assigned once every tool
  // has succeeded. When gapless is set, --no-gapless is left out, so mpg123 trims the encoder
  // delay and padding itself.
  const std::string wav = dir.file(std::string(c.name) + ".wav");
  path = dir.file(std::string(c.name) + ".mp3");
  const std::string ref = path + ".raw";
  return pcmpull::run("sox -R -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -n -b 16 " + wav +
                      " synth 0.4 whitenoise vol 0.3") &&
         pcmpull::run(std::string("lame --quiet ") + c.options + " " + wav + " " + path) &&
         pcmpull::run(std::string("mpg123 -q ") + (gapless ? "" : "--no-gapless ") + "-s " + path + " > " + ref) &&
         !(expected = fixtures::readFile(ref)).empty();
}

// The cases cover CBR, VBR and ABR, mono, and the MPEG-2 and MPEG-2.5 rates. The two -t cases have
// no information frame, so neither trimming nor a sample count applies to them.
const LameCase kCases[] = {
    {"cbr128_44k", 44100, 2, "-b 128 --cbr", true},
    {"cbr160_48k_notag", 48000, 2, "-b 160 --cbr -t", false},
    {"vbr_44k", 44100, 2, "-V 2", true},
    {"abr_32k", 32000, 2, "--abr 96", true},
    {"mono_48k", 48000, 1, "-m m -b 64", true},
    // MPEG-2 and MPEG-2.5 Layer III: 576 samples a frame, a shorter side information.
    {"mpeg2_24k", 24000, 2, "-b 64", true},
    {"mpeg2_22k", 22050, 2, "-V 5", true},
    {"mpeg2_16k_notag", 16000, 1, "-b 32 -t", false},
    {"mpeg25_12k", 12000, 2, "-b 32", true},
    {"mpeg25_11k", 11025, 1, "-V 7", true},
    {"mpeg25_8k", 8000, 2, "-b 24", true},
};

class Mp3SourceTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  pcmpull::Module module{"Mp3Source.so"};
};

// Trimmed, the decode is mpg123's gapless one; untrimmed, every frame whole.
// A file without a LAME tag decodes whole either way.
TEST_F(Mp3SourceTest, DecodesBitIdenticalToMpg123StreamingAndRam) {
  ASSERT_TRUE(module.loaded());
  for (const LameCase& c : kCases) {
    for (const bool trim : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trim ? " trimmed" : " whole"));
      std::string path;
      Bytes expected;
      ASSERT_TRUE(makeMp3(dir, c, path, expected, trim));
      // Rates of 32 kHz and up are MPEG-1 at 1152 samples a frame; lower rates give 576. For
      // example, stereo at 44.1 kHz is 1152 × 2 × 2 = 4608 bytes a frame.
      const std::size_t perFrame = c.rate >= 32000 ? 1152 : 576;
      const std::size_t frameBytes = perFrame * c.channels * 2;
      // This is the sample count per channel of the 16-bit reference.
      const std::size_t samples = expected.size() / (2u * c.channels);
      for (const bool ram : {false, true}) {
        SCOPED_TRACE(ram ? "ram" : "streaming");
        pcmpull::Result r;
        pcmpull::Options o;
        o.ram = ram;
        o.trim = trim;
        pcmpull::decode(module, path, o, r);
        ASSERT_TRUE(r.prepared);
        EXPECT_TRUE(r.finished);
        EXPECT_TRUE(r.events.errors().empty());
        EXPECT_EQ(r.info.formatType, PluginType::Mp3);
        EXPECT_EQ(r.info.channels, c.channels);
        EXPECT_EQ(r.info.sampleRate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(r.info.bitsPerSample, 16);
        EXPECT_EQ(r.info.blockAlign, 1);
        EXPECT_EQ(r.info.bytesPerSecond, r.info.bitRate / 8);
        // When trimming with a tag, the sample count and the duration must match the trimmed
        // reference exactly. Untrimmed, the sample count is reported as 0 and the duration counts
        // whole frames, for example 1152 / 44100 s for each 4608 reference bytes. Files without a
        // tag are not checked here.
        if (c.infoTag && trim) {
          EXPECT_EQ(r.info.sampleCount, samples);
          EXPECT_DOUBLE_EQ(r.info.duration, static_cast<double>(samples) / c.rate);
        } else if (c.infoTag) {
          // The tag counts the audio frames, which all come out.
          EXPECT_EQ(r.info.sampleCount, 0u);
          EXPECT_DOUBLE_EQ(r.info.duration,
                           static_cast<double>(perFrame) / c.rate * static_cast<double>(expected.size() / frameBytes));
        }
        if (ram) {
          // A RAM decode may add zero bytes for at most one block of 4096 frames, which is 4096 ×
          // 2 × channels bytes.
          EXPECT_TRUE(pcmpull::equalsWithZeroTail(r.pcm, expected, 4096 * 2u * c.channels));
        } else {
          EXPECT_TRUE(r.pcm == expected) << r.pcm.size() << " vs " << expected.size();
        }
      }
    }
  }
}

// Trimmed, a start position is a sample of the trimmed track; the frames
// before it are decoded and dropped, so the output is mpg123's from there.
TEST_F(Mp3SourceTest, TrimmedStartLandsOnTheExactSample) {
  for (const int rate : {44100, 16000}) {
    std::string path;
    Bytes expected;
    ASSERT_TRUE(makeMp3(dir, {"trimstart", rate, 2, "-V 2", true}, path, expected, true));
    const std::size_t samples = expected.size() / 4;
    for (const double start : {0.3, 0.77}) {
      for (const bool ram : {false, true}) {
        SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(start) + (ram ? " ram" : " streaming"));
        pcmpull::Result r;
        pcmpull::Options o;
        o.ram = ram;
        o.start = start;
        pcmpull::decode(module, path, o, r);
        ASSERT_TRUE(r.finished);
        // start is scaled by the trimmed sample count. For a track of 10,000 samples, 0.77 starts
        // at sample 7,700, which is byte 30,800 of the 4-byte-per-frame reference.
        const auto first = static_cast<std::size_t>(std::llround(start * static_cast<double>(samples)));
        const Bytes tail(expected.begin() + static_cast<std::ptrdiff_t>(first * 4), expected.end());
        EXPECT_TRUE(ram ? pcmpull::equalsWithZeroTail(r.pcm, tail, 4096 * 4) : r.pcm == tail)
            << r.pcm.size() << " vs " << tail.size();
      }
    }
  }
}

TEST_F(Mp3SourceTest, ProbeDecodeMatchesMpg123) {
  std::string path;
  Bytes expected;
  ASSERT_TRUE(makeMp3(dir, {"probe", 44100, 2, "-V 4 --tt Probe", true}, path, expected, true));
  Bytes out;
  // probe output must equal the gapless reference exactly in both modes, with no zero tail
  // allowed.
  ASSERT_TRUE(pcmpull::probeDecode(path, "", out));
  EXPECT_TRUE(out == expected);
  ASSERT_TRUE(pcmpull::probeDecode(path, "--ram", out));
  EXPECT_TRUE(out == expected);
}

// Analysis of a file by an instance the test can look into.
struct Analysed {
  bool ok = false;
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::vector<unsigned> errors;
};

// The callback gets the address of the local log. It is removed before returning so the instance
// never reports into a log that no longer exists.
Analysed analyse(Mp3Source& source, const std::string& path) {
  pcmpull::EventLog log;
  Analysed a;
  source.setCallback(&pcmpull::EventLog::callback, &log);
  a.ok = source.loadAudioInfo(path.c_str(), a.info, a.offset, a.size);
  a.errors = log.errors();
  source.setCallback(nullptr, nullptr);
  return a;
}

// Each call overwrites the same edge.mp3 and analyses it with a fresh instance, so no state
// carries over between cases.
Analysed analyse(const fixtures::TempDir& dir, const Bytes& bytes) {
  const std::string path = dir.file("edge.mp3");
  fixtures::writeFile(path, bytes);
  Mp3Source source;
  return analyse(source, path);
}

TEST_F(Mp3SourceTest, ConstantBitRateWithoutTagsIsMeasuredFromTheFileSize) {
  // 4,180,000 bytes of 128 kbit/s at 44.1 kHz, first frame unpadded.
  Bytes file = mp3::frame({}, 417);
  // The 417-byte frame is 144 × 128000 / 44100 = 417.96 rounded down with no padding. Zeros fill
  // the rest of the file.
  file.resize(4'180'000, 0);
  const std::string path = dir.file("cbr.mp3");
  fixtures::writeFile(path, file);
  Mp3Source source;
  const Analysed a = analyse(source, path);
  ASSERT_TRUE(a.ok);
  // 4,180,000 / 417 = 10,023.98, so the count is 10,023. Then 10,023 × 1152 / 44100 gives 261.83
  // s.
  EXPECT_EQ(source.getFrameCount(), 10023u);
  EXPECT_NEAR(a.info.duration, 261.8, 0.05);
  EXPECT_EQ(a.info.bitRate, 128000u);
  EXPECT_EQ(a.offset, 0u);
  ASSERT_EQ(source.getTocTable().size(), 100u);
  // Each of the 100 entries is i × size / 100, so entry 50 is half of 4,180,000.
  EXPECT_EQ(source.getTocTable()[50], 2'090'000u);

  // Seeking to 0.375 lands halfway between entries 37 and 38.
  ASSERT_TRUE(source.openFile(path.c_str()));
  // The file is opened and prepared before seek, because seek uses the table made during analysis
  // to compute a file offset.
  ASSERT_TRUE(source.prePlaying());
  std::uint64_t position = 0;
  ASSERT_TRUE(source.seek(position, 0.375));
  const auto& toc = source.getTocTable();
  // 0.375 is 37.5 percent. Entry 37 is 1,546,600 and entry 38 is 1,588,400, and halfway between
  // them is 1,567,500.
  EXPECT_EQ(position, toc[37] + (toc[38] - toc[37]) / 2);
  EXPECT_EQ(position, 1'567'500u);
}

TEST_F(Mp3SourceTest, XingTableAndFrameCountFromLame) {
  std::string path;
  Bytes expected;
  ASSERT_TRUE(makeMp3(dir, {"vbr", 44100, 2, "-V 0", true}, path, expected));
  const Bytes file = fixtures::readFile(path);
  // The tag as lame laid it out: "Xing" after 32 bytes of side information.
  ASSERT_GE(file.size(), 4u + 32 + 120);
  ASSERT_EQ(0, std::memcmp(&file[4 + 32], "Xing", 4));
  const std::uint8_t* x = &file[4 + 32];
  // In a Xing header the three low flag bits announce the frame count, the byte count and the
  // 100-byte table, found at offsets 8, 12 and 16.
  ASSERT_EQ(x[7] & 7, 7);
  auto be = [](const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  };
  const std::uint32_t frames = be(x + 8);
  const std::uint32_t bytes = be(x + 12);

  Mp3Source source;
  const Analysed a = analyse(source, path);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(source.getFrameCount(), frames);
  // The tag frame is not counted, so the frames match the untrimmed reference at 4608 bytes per
  // stereo frame.
  EXPECT_EQ(frames, expected.size() / (1152 * 4));
  ASSERT_EQ(source.getTocTable().size(), 100u);
  for (int i = 0; i < 100; ++i) {
    // Each table byte is a fraction of the stream in 256ths: byte × total bytes / 256.
    EXPECT_EQ(source.getTocTable()[static_cast<std::size_t>(i)], (std::uint64_t{x[16 + i]} * bytes) >> 8);
  }
  EXPECT_STRNE(source.getLameTag().encoder, "");
  EXPECT_EQ(std::string(source.getLameTag().encoder).rfind("LAME", 0), 0u);
  EXPECT_EQ(source.getLameTag().delay, 576u);  // lame's own encoder delay
  // The audio data start right after the tag frame.
  const int kbps = Mp3Source::_bitRateTable[0][2][file[2] >> 4];
  // Bit-rate index 2 is the high nibble of header byte 2, and the padding bit is bit 1 of that
  // byte. The Layer III length is 144 × bit rate / rate, plus the padding bit.
  const std::size_t tagFrame = static_cast<std::size_t>(144 * kbps * 1000 / 44100 + ((file[2] >> 1) & 1));
  EXPECT_EQ(a.offset, tagFrame);
  EXPECT_EQ(file[tagFrame], 0xFF);
}

TEST_F(Mp3SourceTest, SearchStartsAfterTheId3v2Tag) {
  // Size field 00 00 02 01: 257 bytes, so the search starts at 267. A frame
  // header inside the tag must not be taken.
  Bytes file = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
  // This is a valid-looking frame header with bit-rate code 14, placed inside the tag. If the
  // search started at offset 0 it would pick up the wrong bit rate.
  Bytes inside = mp3::header({.bitRateCode = 14});
  file.insert(file.end(), inside.begin(), inside.end());
  file.resize(267, 0);
  for (int i = 0; i < 4; ++i) mp3::append(file, mp3::frame({}, 417));
  const Analysed a = analyse(dir, file);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.offset, 267u);
  EXPECT_EQ(a.info.bitRate, 128000u);
  // The tag is excluded from the audio span, which starts at 267.
  EXPECT_EQ(a.size, file.size() - 267);
}

TEST_F(Mp3SourceTest, FrameSearchRefusals) {
  Bytes reservedVersion = {0, 0xFF, 0xEB, 0x90, 0};
  Bytes freeFormat = mp3::header({.bitRateCode = 0});
  // Each refusal raises exactly one error event, carrying the code the source reports for that
  // failure. The reserved-version bytes start after a zero byte, so they are found by searching
  // rather than at offset 0.
  const struct {
    const char* name;
    Bytes bytes;
    unsigned code;
  } cases[] = {
      {"no frame at all", Bytes(300, 0x11), 0x82030800},
      {"reserved version", reservedVersion, 0x82030900},
      {"free format", freeFormat, 0x82030700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Analysed a = analyse(dir, c.bytes);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.errors, std::vector<unsigned>{c.code});
  }
}

TEST_F(Mp3SourceTest, ReservedSamplingRateIsPassedOverNeverBackwards) {
  // MPEG-1 Layer III and MPEG-2 headers with rate code 3 before the real frame.
  Bytes file = mp3::header({.rateCode = 3});
  mp3::append(file, mp3::header({.byte1 = 0xF3, .rateCode = 3}));
  mp3::append(file, {0xFF, 0x00});
  mp3::append(file, mp3::frame({.bitRateCode = 11}, 627));
  mp3::append(file, mp3::frame({}, 417));
  const Analysed a = analyse(dir, file);
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.errors.empty());
  EXPECT_EQ(a.info.bitRate, 192000u);
  EXPECT_EQ(a.info.sampleRate, 44100u);
  EXPECT_EQ(a.offset, 0u);
  EXPECT_EQ(a.size, file.size());

  // With nothing after it the search ends instead of looping.
  const Analysed alone = analyse(dir, mp3::header({.rateCode = 3}));
  EXPECT_FALSE(alone.ok);
  EXPECT_EQ(alone.errors, std::vector<unsigned>{0x82030800});
}

TEST_F(Mp3SourceTest, VbriTable) {
  const mp3::Header h;
  // The VBRI frame lists three 2-byte entries.
  Bytes file = mp3::vbriFrame(h, 417, 3, 2, {400, 380, 410});
  const std::size_t tagFrame = file.size();
  for (int i = 0; i < 3; ++i) mp3::append(file, mp3::frame(h, 417));
  const std::string path = dir.file("vbri.mp3");
  fixtures::writeFile(path, file);
  Mp3Source source;
  const Analysed a = analyse(source, path);
  ASSERT_TRUE(a.ok);
  // Each table entry is the sum of the sizes before it: 0, 400, 400 + 380 = 780. The last size
  // adds no entry.
  EXPECT_EQ(source.getTocTable(), (std::vector<std::uint64_t>{0, 400, 780}));
  EXPECT_EQ(source.getFrameCount(), 3u);
  EXPECT_DOUBLE_EQ(a.info.duration, 1152.0 / 44100 * 3);
  // The audio starts right after the VBRI frame itself.
  EXPECT_EQ(a.offset, tagFrame);

  // Entries wider than 4 bytes are refused.
  const Analysed wide = analyse(dir, mp3::vbriFrame(h, 417, 3, 5, {1, 2, 3}));
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.errors, std::vector<unsigned>{0x82030600});
}

TEST_F(Mp3SourceTest, InfoTagIsTreatedLikeXing) {
  Bytes toc(100);
  for (int i = 0; i < 100; ++i) toc[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 2);
  for (const char* id : {"Xing", "Info"}) {
    SCOPED_TRACE(id);
    // Channel mode 3 is mono. The frame declares flags 7, 40 frames, 10000 bytes, and a table
    // whose entry i is 2i.
    Bytes file = mp3::xingFrame({.channelMode = 3}, 417, id, 7, 40, 10000, toc);
    for (int i = 0; i < 2; ++i) mp3::append(file, mp3::frame({.channelMode = 3}, 417));
    const std::string path = dir.file("xing.mp3");
    fixtures::writeFile(path, file);
    Mp3Source source;
    const Analysed a = analyse(source, path);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.info.channels, 1);
    EXPECT_EQ(source.getFrameCount(), 40u);
    EXPECT_EQ(a.offset, 417u);
    // Entry 10 holds 20, and 20 × 10000 / 256 gives 781.
    EXPECT_EQ(source.getTocTable()[10], (20u * 10000u) >> 8);
  }
}

TEST_F(Mp3SourceTest, Tags) {
  std::string path;
  Bytes unused;
  ASSERT_TRUE(makeMp3(
      dir, {"v1", 44100, 1, "-b 64 --id3v1-only --tt Title1 --ta Artist1 --tl Album1 --ty 1987 --tn 7 --tg Jazz", true},
      path, unused));
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  audioTagInfo_t tags;
  ASSERT_TRUE(decoder->loadAudioTagInfo(path.c_str(), tags));
  EXPECT_EQ(tags.title, "Title1");
  EXPECT_EQ(tags.artist, "Artist1");
  EXPECT_EQ(tags.album, "Album1");
  EXPECT_EQ(tags.albumArtist, "");  // ID3v1 has no such field; the artist is not one
  EXPECT_EQ(tags.date, "1987");
  EXPECT_EQ(tags.trackNumber, "7");
  EXPECT_EQ(tags.genre, "Jazz");
  // The ID3v1 tag is not audio data.
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  ASSERT_TRUE(decoder->loadAudioInfo(path.c_str(), info, offset, size));
  // The audio span ends where the 128-byte ID3v1 block begins.
  EXPECT_EQ(offset + size, fixtures::readFile(path).size() - 128);

  // An ID3v2 tag wins; ID3v1 is not consulted.
  namespace id3 = fixtures::id3;
  // The ID3v1 block carries an artist, but v2.artist stays empty, which proves ID3v1 was not read
  // once ID3v2 was found.
  Bytes file =
      id3::tag(3, {{"TIT2", id3::textBody(0, id3::ascii("Two"))}, {"TPE2", id3::textBody(0, id3::ascii("Band"))}});
  for (int i = 0; i < 3; ++i) mp3::append(file, mp3::frame({}, 417));
  mp3::append(file, mp3::id3v1("One", "Someone", "Else"));
  const std::string both = dir.file("both.mp3");
  fixtures::writeFile(both, file);
  audioTagInfo_t v2;
  ASSERT_TRUE(decoder->loadAudioTagInfo(both.c_str(), v2));
  EXPECT_EQ(v2.title, "Two");
  EXPECT_EQ(v2.artist, "");
  EXPECT_EQ(v2.albumArtist, "Band");
}

// An APEv2 tag fills what ID3v2 leaves empty, and is preferred to ID3v1's
// short fields; pictures and other binary items are passed over.
TEST_F(Mp3SourceTest, ApeTagAtTheEnd) {
  namespace id3 = fixtures::id3;
  const std::string nul(1, '\0');
  const Bytes ape = id3::apeTag({{"Title", "A long title", 0},
                                 {"ARTIST", "One" + nul + "Two", 0},
                                 {"Cover Art (Front)", "x.jpg" + nul + "JFIF", 2},
                                 {"Composer", "Writer", 0},
                                 {"Track", "5/10", 0}});
  Bytes frames;
  for (int i = 0; i < 3; ++i) mp3::append(frames, mp3::frame({}, 417));
  auto decoder = module.create();
  ASSERT_TRUE(decoder);

  Bytes v1File = frames;
  mp3::append(v1File, ape);
  // The APE tag supplies the title, artist list, composer and track, overriding ID3v1's title and
  // artist. Album comes from ID3v1 because APE has none. The item with flag 2 is skipped.
  mp3::append(v1File, mp3::id3v1("One", "Someone", "Else"));
  fixtures::writeFile(dir.file("ape1.mp3"), v1File);
  audioTagInfo_t a;
  ASSERT_TRUE(decoder->loadAudioTagInfo(dir.file("ape1.mp3").c_str(), a));
  EXPECT_EQ(a.title, "A long title");
  EXPECT_EQ(a.artist, "One; Two");
  EXPECT_EQ(a.album, "Else");
  EXPECT_EQ(a.composer, "Writer");
  EXPECT_EQ(a.trackNumber, "5/10");

  Bytes v2File = id3::tag(4, {{"TIT2", id3::textBody(3, id3::ascii("From ID3"))}});
  mp3::append(v2File, frames);
  mp3::append(v2File, ape);
  fixtures::writeFile(dir.file("ape2.mp3"), v2File);
  audioTagInfo_t b;
  ASSERT_TRUE(decoder->loadAudioTagInfo(dir.file("ape2.mp3").c_str(), b));
  EXPECT_EQ(b.title, "From ID3");
  EXPECT_EQ(b.artist, "One; Two");
  EXPECT_EQ(b.composer, "Writer");
  // This file has no ID3v1 block and no genre anywhere, so the field stays empty.
  EXPECT_EQ(b.genre, "");
}

TEST_F(Mp3SourceTest, TrailingPartialFrameEndsTheTrack) {
  std::string path;
  Bytes expected;
  ASSERT_TRUE(makeMp3(dir, {"cut", 48000, 2, "-b 128 --cbr -t", false}, path, expected));
  Bytes file = fixtures::readFile(path);
  // The file is cut by 100 bytes, so the last frame is incomplete. It is dropped whole, and the
  // output is the reference minus one 4608-byte frame.
  file.resize(file.size() - 100);  // the last 384-byte frame loses its end
  fixtures::writeFile(path, file);
  for (const bool ram : {false, true}) {
    SCOPED_TRACE(ram ? "ram" : "streaming");
    pcmpull::Result r;
    pcmpull::Options o;
    o.ram = ram;
    pcmpull::decode(module, path, o, r);
    EXPECT_TRUE(r.finished);
    const Bytes allButLast(expected.begin(), expected.end() - 1152 * 4);
    EXPECT_TRUE(ram ? pcmpull::equalsWithZeroTail(r.pcm, allButLast, 4096 * 4) : r.pcm == allButLast);
  }
}

TEST_F(Mp3SourceTest, StartPositionGoesThroughTheSeekTable) {
  std::string path;
  Bytes expected;
  // 128 kbit/s at 48 kHz: every frame 384 bytes, no padding, no tag frame.
  ASSERT_TRUE(makeMp3(dir, {"start", 48000, 2, "-b 128 --cbr -t", false}, path, expected));
  const std::size_t frames = fixtures::readFile(path).size() / 384;
  pcmpull::Result r;
  pcmpull::Options o;
  o.start = 0.5;
  pcmpull::decode(module, path, o, r);
  ASSERT_TRUE(r.finished);
  // Entry 50 of the table is 50 x (size / 100): decoding resumes at the first
  // frame header at or after it. The first frames lack their bit reservoir;
  // from the third on the output is mpg123's.
  const std::size_t offset = 50 * (frames * 384 / 100);
  // This rounds up to the first frame boundary at or after the table offset. For example, with 20
  // frames (7,680 bytes), entry 50 is 50 × 76 = 3,800, and decoding resumes at frame 10, at byte
  // 3,840.
  const std::size_t firstFrame = (offset + 383) / 384;
  const std::size_t frameBytes = 1152 * 4;
  ASSERT_EQ(r.pcm.size(), (frames - firstFrame) * frameBytes);
  EXPECT_TRUE(std::equal(r.pcm.begin() + 2 * frameBytes, r.pcm.end(),
                         expected.begin() + static_cast<std::ptrdiff_t>((firstFrame + 2) * frameBytes)));
}

TEST_F(Mp3SourceTest, Identity) {
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->getPluginType(), 5);
  _tagPluginVersionInfo v{};
  decoder->getVersionInfo(v);
  EXPECT_STREQ(v.name, "MP3");
  EXPECT_STREQ(v.extensions, "mp3");
  // The extension must include the leading dot, and it matches regardless of case.
  EXPECT_TRUE(decoder->checkExt(".MP3"));
  EXPECT_FALSE(decoder->checkExt("mp3"));
}

TEST(Mp3TablesTest, FrameLengthsAndTables) {
  EXPECT_EQ(Mp3Source::_samplingRateTable[0][3], -1);
  EXPECT_EQ(Mp3Source::_bitRateTable[0][2][9], 128);
  // Index 15 is not a valid bit rate and is stored as -1, just like the reserved sampling-rate
  // index 3.
  EXPECT_EQ(Mp3Source::_bitRateTable[2][2][15], -1);
  EXPECT_EQ(Mp3Source::_sampleCountTable[1][2], 576);
  const Mp3Source::MP3FrameHeaderInfo l3{0, 2, 128, 44100, 2, 1, 1152};
  // 144 × 128000 / 44100 gives 417, plus the padding byte, for 418.
  EXPECT_EQ(Mp3Source::frameLength(l3), 418u);
  const Mp3Source::MP3FrameHeaderInfo l1{0, 0, 32, 48000, 2, 1, 384};
  EXPECT_EQ(Mp3Source::frameLength(l1), 36u);  // (96 * 4000 / 48000 + 1) * 4
  const std::uint8_t be[] = {0x01, 0x02, 0x03};
  // The three bytes are read most significant first.
  EXPECT_EQ(Mp3Source::big2little(3, be), 0x010203u);
}

}  // namespace
