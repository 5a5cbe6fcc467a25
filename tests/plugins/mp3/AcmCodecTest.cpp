// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "platform/mp3/AcmCodec.h"
#include "platform/mp3/Mp3FrameScan.h"
#include "plugins/flac/PcmPull.h"

namespace {

using pcmpull::Bytes;

// 48 kHz, 128 kbit/s, stereo: every frame 384 bytes.
class AcmCodecTest : public ::testing::Test {
 protected:
  // sox writes 0.2 s of 16-bit stereo noise at 48 kHz. lame's -t option leaves out the Info frame,
  // so the MP3 file is audio frames only. mpg123 with --no-gapless gives the untrimmed reference
  // that every converted frame is compared against.
  void SetUp() override {
    const std::string wav = dir.file("a.wav");
    const std::string mp3 = dir.file("a.mp3");
    ASSERT_TRUE(pcmpull::run("sox -R -r 48000 -c 2 -n -b 16 " + wav + " synth 0.2 whitenoise vol 0.3"));
    ASSERT_TRUE(pcmpull::run("lame --quiet -b 128 --cbr -t " + wav + " " + mp3));
    ASSERT_TRUE(pcmpull::run("mpg123 -q --no-gapless -s " + mp3 + " > " + mp3 + ".raw"));
    frames = fixtures::readFile(mp3);
    expected = fixtures::readFile(mp3 + ".raw");
    // At 48 kHz, 128 kbit/s Layer III frames are 144 × 128000 / 48000 = 384 bytes and never need a
    // padding byte, so the file length must divide evenly.
    ASSERT_EQ(frames.size() % 384, 0u);
    // The byte rate is 128000 / 8 = 16000, and the block alignment is 1.
    source.format = {acm::WAVE_FORMAT_MPEGLAYER3, 2, 48000, 16000, 1, 0, 12};
    source.id = 1;
    source.flags = 2;
    source.blockSize = 384;
    source.framesPerBlock = 1;
    source.codecDelay = 1393;
    // dest starts with only the PCM tag set. The suggestion fills in the channels, rate and sample
    // width from the MP3 format, and the stream is then opened on that pair.
    ASSERT_EQ(acm::acmFormatSuggest(nullptr, &source.format, &dest, 18, acm::ACM_FORMATSUGGESTF_WFORMATTAG), 0);
    ASSERT_EQ(acm::acmStreamOpen(&stream, nullptr, &source.format, &dest, nullptr, 0, 0, 0), 0);
  }
  void TearDown() override {
    if (stream != nullptr) acm::acmStreamClose(stream, 0);
  }

  // This converts frames[from, from + n) into a zero-filled buffer of room bytes. It returns -1 if
  // preparing the header fails, otherwise the convert result. The header is unprepared either way,
  // out is cut to destLengthUsed, and h stays readable for the caller's checks.
  int convert(std::size_t from, std::size_t n, Bytes& out, std::uint32_t room, std::uint32_t flags,
              acm::ACMSTREAMHEADER& h) {
    out.assign(room, 0);
    h = {};
    h.structSize = sizeof h;
    h.source = frames.data() + from;
    h.sourceLength = static_cast<std::uint32_t>(n);
    h.dest = out.data();
    h.destLength = room;
    if (acm::acmStreamPrepareHeader(stream, &h, 0) != 0) return -1;
    const int result = acm::acmStreamConvert(stream, &h, flags);
    acm::acmStreamUnprepareHeader(stream, &h, 0);
    out.resize(h.destLengthUsed);
    return result;
  }

  fixtures::TempDir dir;
  Bytes frames;
  Bytes expected;
  acm::MPEGLAYER3WAVEFORMAT source{};
  acm::WAVEFORMATEX dest{acm::WAVE_FORMAT_PCM, 0, 0, 0, 0, 0, 0};
  acm::HACMSTREAM stream = nullptr;
};

TEST_F(AcmCodecTest, SuggestsSixteenBitPcmOfTheStream) {
  EXPECT_EQ(dest.formatTag, acm::WAVE_FORMAT_PCM);
  EXPECT_EQ(dest.channels, 2);
  EXPECT_EQ(dest.samplesPerSec, 48000u);
  EXPECT_EQ(dest.bitsPerSample, 16);
  acm::WAVEFORMATEX other = dest;
  other.formatTag = 3;
  EXPECT_NE(acm::acmFormatSuggest(nullptr, &source.format, &other, 18, acm::ACM_FORMATSUGGESTF_WFORMATTAG), 0);
  std::uint32_t size = 0;
  ASSERT_EQ(acm::acmStreamSize(stream, 16000, &size, acm::ACM_STREAMSIZEF_SOURCE), 0);
  // One second is 16000 / 384 = 41 whole frames. Each decodes to 1152 samples × 2 channels × 2
  // bytes = 4608 bytes, so at least 188,928 bytes.
  EXPECT_GE(size, 16000u / 384 * 4608);  // at least the frames one second holds
}

TEST_F(AcmCodecTest, ConvertsWholeFramesOnlyAndReportsWhatItUsed) {
  acm::ACMSTREAMHEADER h{};
  Bytes out;
  // Two and a half frames: two are used, the half waits for the next call.
  ASSERT_EQ(convert(0, 384 * 2 + 192, out, 1 << 16, acm::ACM_STREAMCONVERTF_START, h), 0);
  EXPECT_EQ(h.sourceLengthUsed, 768u);
  // Two frames of 4608 bytes each. The half frame produces nothing yet.
  EXPECT_EQ(h.destLengthUsed, 2u * 4608);
  Bytes all = out;
  // Room for one frame only: one frame is used.
  ASSERT_EQ(convert(768, 384 * 3, out, 4608 + 100, acm::ACM_STREAMCONVERTF_BLOCKALIGN, h), 0);
  EXPECT_EQ(h.sourceLengthUsed, 384u);
  all.insert(all.end(), out.begin(), out.end());
  ASSERT_EQ(convert(768 + 384, frames.size() - 768 - 384, out, 1 << 20, acm::ACM_STREAMCONVERTF_BLOCKALIGN, h), 0);
  EXPECT_EQ(h.sourceLengthUsed, frames.size() - 768 - 384);
  all.insert(all.end(), out.begin(), out.end());
  // The three pieces together equal mpg123's whole decode, which shows the stream keeps its
  // decoder state between convert calls.
  EXPECT_TRUE(all == expected);
}

TEST_F(AcmCodecTest, SkipsJunkAndRefusesMisuse) {
  // Junk before a frame is used up with it.
  Bytes junk(50, 0x00);
  junk.insert(junk.end(), frames.begin(), frames.begin() + 384);
  frames = junk;
  acm::ACMSTREAMHEADER h{};
  Bytes out;
  ASSERT_EQ(convert(0, frames.size(), out, 1 << 16, acm::ACM_STREAMCONVERTF_START, h), 0);
  // 50 junk bytes plus the 384-byte frame give 434 bytes used for one frame of output.
  EXPECT_EQ(h.sourceLengthUsed, 434u);
  EXPECT_EQ(h.destLengthUsed, 4608u);

  // This header was never prepared, so both flag values are rejected before any conversion. A null
  // stream is reported as a bad handle instead.
  h = {};
  h.source = frames.data();
  h.sourceLength = 384;
  h.dest = out.data();
  EXPECT_EQ(acm::acmStreamConvert(stream, &h, 0), acm::kUnprepared);
  EXPECT_EQ(acm::acmStreamConvert(stream, &h, 0x100), acm::kUnprepared);
  EXPECT_EQ(acm::acmStreamConvert(nullptr, &h, 0), acm::kInvalidHandle);
  acm::HACMSTREAM none = nullptr;
  acm::WAVEFORMATEX eight = dest;
  eight.bitsPerSample = 8;
  // An 8-bit PCM target is refused, and the output handle is left null rather than half-opened.
  EXPECT_NE(acm::acmStreamOpen(&none, nullptr, &source.format, &eight, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(Mp3FrameScanTest, HeaderLengths) {
  const struct {
    std::uint8_t b[4];
    bool valid;
    std::size_t length;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, true, 417},  // MPEG-1 L3 128k 44.1k
      {{0xFF, 0xFB, 0x92, 0x00}, true, 418},  // padded
      {{0xFF, 0xF3, 0x80, 0x00}, true, 208},  // MPEG-2 L3 64k 22.05k: 72 * 64000 / 22050
      {{0xFF, 0xFF, 0x10, 0x00}, true, 32},   // MPEG-1 L1 32k 44.1k: 12 * 32000 / 44100 * 4
      {{0xFF, 0xFB, 0x0C, 0x00}, false, 0},   // free format
      {{0xFF, 0xFB, 0x9C, 0x00}, false, 0},   // reserved rate
      {{0xFF, 0xEB, 0x90, 0x00}, false, 0},   // reserved version
  };
  for (const auto& c : cases) {
    acm::FrameHeader h;
    EXPECT_EQ(acm::parseFrameHeader(c.b, h), c.valid);
    if (c.valid) {
      EXPECT_EQ(h.length, c.length);
    }
  }
}

}  // namespace
