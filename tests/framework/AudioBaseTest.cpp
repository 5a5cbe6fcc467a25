// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "PatternSource.h"
#include "fixtures/TempDir.h"

namespace {

using namespace testing_support;

// A source width and layout, the output width and layout asked for, and the frames asked for in
// each call.
struct DeliveryCase {
  int channels;
  int bits;
  int outChannels;
  int outBits;
  int block;
};

// Makes failing rows print as readable text instead of raw bytes.
void PrintTo(const DeliveryCase& c, std::ostream* os) {
  *os << c.channels << " ch " << c.bits << " bit to " << c.outChannels << " ch " << c.outBits << " bit, " << c.block
      << " frames a call";
}

class StreamingDelivery : public ::testing::TestWithParam<DeliveryCase> {};

// The whole track arrives widened, in order, not a byte more or less, then
// TrackFinished comes once and every later call returns -1.
TEST_P(StreamingDelivery, DeliversEveryFrameWidenedThenFinishesOnce) {
  const auto c = GetParam();
  fixtures::TempDir dir;
  // 20000 frames of the source's frame size, e.g. 6 bytes for 24-bit stereo gives 120000 bytes.
  const std::uint64_t bytes = static_cast<std::uint64_t>(c.channels * c.bits / 8) * 20'000;  // > one work buffer
  PreparedSource p(dir.file("t.pat"), c.channels, c.bits, 48000, bytes);
  const auto got = pullStreaming(p.source, c.outChannels, c.outBits, c.block);
  // The output must equal the whole pattern widened to the output layout, with nothing missing or
  // added.
  EXPECT_EQ(got.channels, widened(pattern(bytes), c.channels, c.bits, c.outChannels, c.outBits));
  EXPECT_EQ(got.results.back(), -1);
  EXPECT_EQ(p.log.count(TrackFinished), 1);

  // A further call after the end must still return -1 and must not raise a second TrackFinished.
  unsigned char scratch[4096];
  unsigned char* planes[] = {scratch, scratch + 2048};
  EXPECT_EQ(p.source.createBufferData(planes, 2048, 2, 0, 16, c.outBits, true), -1);
  EXPECT_EQ(p.log.count(TrackFinished), 1);
}

// Rows include mono to stereo, six channels cut to two, and block sizes 500 and 333 that do not
// divide 20000, so the last call is short; names read like "2ch16To2ch24By512".
INSTANTIATE_TEST_SUITE_P(Widths, StreamingDelivery,
                         ::testing::Values(DeliveryCase{2, 16, 2, 16, 512}, DeliveryCase{2, 16, 2, 24, 512},
                                           DeliveryCase{2, 16, 2, 32, 500}, DeliveryCase{2, 24, 2, 32, 512},
                                           DeliveryCase{2, 32, 2, 32, 333}, DeliveryCase{1, 16, 2, 32, 512},
                                           DeliveryCase{6, 24, 2, 24, 256}),
                         [](const ::testing::TestParamInfo<DeliveryCase>& p) {
                           const DeliveryCase& c = p.param;
                           return std::to_string(c.channels) + "ch" + std::to_string(c.bits) + "To" +
                                  std::to_string(c.outChannels) + "ch" + std::to_string(c.outBits) + "By" +
                                  std::to_string(c.block);
                         });

TEST(AudioBaseDelivery, IntroBlankSpansRequests) {
  struct Case {
    std::int64_t blank;
    std::vector<int> silentFramesPerCall;  // leading silent frames of each call
  };
  // With 512-frame calls a 600-frame blank fills the whole first call and 88 frames (600 − 512) of
  // the second; 300 fills only part of the first; 0 leaves none.
  const Case cases[] = {{300, {300, 0}}, {600, {512, 88, 0}}, {0, {0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blank);
    fixtures::TempDir dir;
    PreparedSource p(dir.file("t.pat"), 2, 16, 48000, 4 * 10'000);
    p.source.setIntroBlankSize(c.blank);
    const auto data = widened(pattern(4 * 10'000), 2, 16, 2, 32);
    std::size_t audioFrame = 0;
    for (int silent : c.silentFramesPerCall) {
      // Buffers start as 0xEE so any byte the source left unwritten would show.
      std::vector<std::uint8_t> left(512 * 4, 0xEE), right(512 * 4, 0xEE);
      unsigned char* planes[] = {left.data(), right.data()};
      // 512 frames at 32 bits is 2048 bytes per channel, the whole buffer.
      const int r = p.source.createBufferData(planes, 2048, 2, 0, 512, 32, true);
      ASSERT_EQ(r, 512);
      // Checks byte 3 of each silent 4-byte sample for zero.
      for (int f = 0; f < silent; ++f) ASSERT_EQ(left[f * 4 + 3], 0) << f;
      const auto audioBytes = static_cast<std::size_t>(512 - silent) * 4;
      // What follows the silence must continue the track exactly where the previous call stopped.
      EXPECT_TRUE(std::equal(left.begin() + silent * 4, left.end(), data[0].begin() + audioFrame * 4));
      EXPECT_TRUE(std::equal(right.begin() + silent * 4, right.end(), data[1].begin() + audioFrame * 4));
      // Moves the track position on by the frames of audio this call delivered.
      audioFrame += audioBytes / 4;
    }
  }
}

TEST(AudioBaseDelivery, PauseGivesSilenceAndConsumesNothing) {
  fixtures::TempDir dir;
  PreparedSource p(dir.file("t.pat"), 2, 16, 48000, 4 * 4096);
  // Takes one 100-frame call before pausing.
  auto first = pullStreaming(p.source, 2, 16, 100, 1);
  const auto playedBefore = p.source.played();
  p.source.setPause(true);
  std::vector<std::uint8_t> l(200, 0xEE), r(200, 0xEE);
  unsigned char* planes[] = {l.data(), r.data()};
  // Each paused call still reports a full 100 frames, all zero.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.source.createBufferData(planes, 200, 2, 0, 100, 16, true), 100);
  EXPECT_EQ(l, std::vector<std::uint8_t>(200, 0));
  EXPECT_EQ(p.source.played(), playedBefore);
  p.source.setPause(false);
  auto rest = pullStreaming(p.source, 2, 16, 100);
  first.channels[0].insert(first.channels[0].end(), rest.channels[0].begin(), rest.channels[0].end());
  // The frames before the pause and after it join into the whole track, so the pause skipped
  // nothing.
  EXPECT_EQ(first.channels[0], widened(pattern(4 * 4096), 2, 16, 2, 16)[0]);  // nothing skipped
}

TEST(AudioBaseDelivery, PositionEventsOnlyOnANewSecond) {
  fixtures::TempDir dir;
  // 100 frames a second, 16-bit stereo: 3.5 seconds.
  PreparedSource p(dir.file("t.pat"), 2, 16, 100, 4 * 350);
  pullStreaming(p.source, 2, 16, 30);
  // Each whole second is reported once; the last frame, 349, lies in second 3.
  EXPECT_EQ(p.log.values(PlayTime), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(p.source.getCurrentSeconds(), 3u);
}

TEST(AudioBaseDelivery, StartPositionIsClampedAndAlignedToFrames) {
  struct Case {
    double fraction;
    std::size_t firstFrame;
  };
  // 1000 frames of 6 bytes (24-bit stereo).
  const Case cases[] = {{-0.5, 0}, {0.5, 500}, {0.3333, 333}, {1.7, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    fixtures::TempDir dir;
    PreparedSource p(dir.file("t.pat"), 2, 24, 48000, 6000, false, c.fraction);
    const auto got = pullStreaming(p.source, 2, 24, 64);
    const auto all = widened(pattern(6000), 2, 24, 2, 24);
    // 24-bit output, 3 bytes per frame per channel.
    EXPECT_EQ(got.channels[0], std::vector<std::uint8_t>(all[0].begin() + c.firstFrame * 3, all[0].end()));
  }
}

TEST(AudioBaseDelivery, SeekMovesPlaybackAndPastTheEndFinishes) {
  fixtures::TempDir dir;
  // 10 seconds at 100 frames a second, 16-bit stereo.
  PreparedSource p(dir.file("t.pat"), 2, 16, 100, 4 * 1000);
  // Two 50-frame calls before the seek.
  pullStreaming(p.source, 2, 16, 50, 2);
  // Second 4 at 100 frames a second is frame 400.
  p.source.seek(4);
  auto after = pullStreaming(p.source, 2, 16, 50);
  // Silence while the read thread carries out the seek, then audio from second 4.
  const auto all = widened(pattern(4000), 2, 16, 2, 16);
  const std::vector<std::uint8_t> tail(all[0].begin() + 400 * 2, all[0].end());
  auto& got = after.channels[0];
  ASSERT_GE(got.size(), tail.size());
  // Silence may come first while the seek is carried out, so only the end of the output is
  // compared with frames 400 to 999.
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.end() - static_cast<long>(tail.size())));
  EXPECT_EQ(p.log.values(PlayTime).front(), 0u);
  // Reporting starts at 0 and ends at 10 seconds, the end of the 1000 frames.
  EXPECT_EQ(p.log.values(PlayTime).back(), 10u);
  EXPECT_EQ(p.log.count(TrackFinished), 1);
}

// A frame range is the whole track as far as anyone can tell: its first and
// last frames exactly, its length, seconds counted from its start, and seeks
// within it; in streaming and from memory alike.
TEST(AudioBaseDelivery, FrameRangePlaysExactlyItsFrames) {
  fixtures::TempDir dir;
  // 10 seconds at 100 frames a second, 16-bit stereo; the range is frames 137 to 860.
  const auto all = widened(pattern(4000), 2, 16, 2, 16);
  auto slice = [&](std::size_t first, std::size_t end) {
    return std::vector<std::uint8_t>(all[0].begin() + static_cast<long>(first * 2),
                                     all[0].begin() + static_cast<long>(end * 2));
  };
  {
    PreparedSource p(dir.file("s.pat"), 2, 16, 100, 4000, false, 0.0, 0, 137, 861);
    audioInfo_t info{};
    p.source.getAudioInfo(info);
    EXPECT_DOUBLE_EQ(info.duration, 7.24);
    EXPECT_EQ(info.sampleCount, 724u);
    const auto got = pullStreaming(p.source, 2, 16, 64);
    EXPECT_EQ(got.channels[0], slice(137, 861));
    EXPECT_EQ(p.log.values(PlayTime).front(), 0u);
    EXPECT_EQ(p.log.values(PlayTime).back(), 7u);
    EXPECT_EQ(p.log.count(TrackFinished), 1);
  }
  {
    PreparedSource p(dir.file("k.pat"), 2, 16, 100, 4000, false, 0.0, 0, 137, 861);
    pullStreaming(p.source, 2, 16, 50, 2);
    // Seconds count from the range's start, so second 3 is frame 137 + 300 = 437.
    p.source.seek(3);
    const auto got = pullStreaming(p.source, 2, 16, 50);
    const auto tail = slice(437, 861);
    ASSERT_GE(got.channels[0].size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.channels[0].end() - static_cast<long>(tail.size())));
  }
  {
    PreparedSource p(dir.file("r.pat"), 2, 16, 100, 4000, true, 0.0, 0, 137, 861);
    p.source.runThread();
    ASSERT_TRUE(p.log.waitFor(RamLoadCompleted));
    // The memory load reports the range's 7 whole seconds, not the file's 10.
    EXPECT_EQ(p.log.values(RamLoadCompleted), (std::vector<std::uint64_t>{7}));
    // 9 calls × 100 frames = 900: the 724 frames of the range, then 176 zero frames.
    const auto got = pullRam(p.source, 2, 16, 100, 9);  // the end shows on the call after the last frame
    EXPECT_EQ(std::vector<std::uint8_t>(got.channels[0].begin(), got.channels[0].begin() + 724 * 2), slice(137, 861));
    EXPECT_TRUE(std::all_of(got.channels[0].begin() + 724 * 2, got.channels[0].end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(p.log.count(TrackFinished), 1);
  }
  PatternSource refused(2, 16, 100);
  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t offset = 0, size = 0;
  refused.loadAudioInfo(dir.file("s.pat").c_str(), info, offset, size);
  refused.setAudioInfo(info, tags, offset, size);
  // Refused: an end past the file's 1000 frames, and an empty range; accepted: the last single
  // frame.
  EXPECT_FALSE(refused.setFrameRange(0, 1001));  // past the file
  EXPECT_FALSE(refused.setFrameRange(5, 5));
  EXPECT_TRUE(refused.setFrameRange(999, 1000));
}

TEST(AudioBaseDelivery, SeekPastTheEndFinishesTheTrack) {
  fixtures::TempDir dir;
  PreparedSource p(dir.file("t.pat"), 2, 16, 100, 4 * 1000);  // 10 seconds
  pullStreaming(p.source, 2, 16, 50, 2);
  // Second 12 lies past the 10-second track.
  p.source.seek(12);
  const auto past = pullStreaming(p.source, 2, 16, 50);
  EXPECT_EQ(past.results.back(), -1);
  // Every call before the final -1 returns a full 50 frames of silence.
  for (std::size_t i = 0; i + 1 < past.results.size(); ++i) EXPECT_EQ(past.results[i], 50);  // silence only
  EXPECT_EQ(past.channels[0], std::vector<std::uint8_t>(past.channels[0].size(), 0));
  EXPECT_EQ(p.log.count(TrackFinished), 1);
}

// A seek that arrives just as the read thread finds the end of the data
// must still be carried out, not left waiting behind the idle read thread.
class SeekAtTheEnd : public PatternSource {
 public:
  using PatternSource::PatternSource;
  // Runs the normal seek work first, then on the second pass, once the short file is all in the
  // ring, asks for a new seek.
  bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) override {
    const bool done = PatternSource::seekProcessing(newPosition, alignment);
    // The second pass comes after the whole short file is in the ring.
    if (++passes == 2) seek(2);
    return done;
  }
  // Counts calls to seekProcessing.
  int passes = 0;
};

TEST(AudioBaseDelivery, SeekArrivingAsTheReadThreadReachesTheEndIsCarriedOut) {
  fixtures::TempDir dir;
  const std::string path = dir.file("t.pat");
  // 400 frames of 16-bit stereo at 100 frames a second.
  fixtures::writeFile(path, pattern(4 * 400));  // 4 seconds
  SeekAtTheEnd source(2, 16, 100);
  PluginMemObjContainer container;
  EventLog log;
  source.setCallback(&EventLog::callback, &log);
  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t offset = 0, size = 0;
  source.loadAudioInfo(path.c_str(), info, offset, size);
  source.setAudioInfo(info, tags, offset, size);
  // The source is set up by hand here, in the order initialize, openFile, prePlaying, memory
  // object, then the read thread, so the derived seekProcessing is the one that runs.
  source.initialize();
  source.openFile(path.c_str());
  source.prePlaying();
  source.setMemoryObject(&container);
  source.runThread();

  const auto got = pullStreaming(source, 2, 16, 50);
  source.stopThread();
  const auto all = widened(pattern(4 * 400), 2, 16, 2, 16);
  // Frames 200 to 399, where the late seek to second 2 must lead.
  const std::vector<std::uint8_t> fromSecondTwo(all[0].begin() + 200 * 2, all[0].end());
  ASSERT_EQ(got.results.back(), -1);
  ASSERT_GE(got.channels[0].size(), fromSecondTwo.size());
  // Compared against the end of the output, since silence and frames from before the seek come
  // first.
  EXPECT_TRUE(std::equal(fromSecondTwo.begin(), fromSecondTwo.end(),
                         got.channels[0].end() - static_cast<long>(fromSecondTwo.size())));
  EXPECT_EQ(log.count(TrackFinished), 1);
}

TEST(AudioBaseDelivery, RefusesWhatItCannotProduce) {
  fixtures::TempDir dir;
  PreparedSource p(dir.file("t.pat"), 2, 16, 48000, 400);
  unsigned char buf[64];
  unsigned char* planes[] = {buf, buf + 32};
  // 1-bit output cannot be produced, so the call returns -1.
  EXPECT_EQ(p.source.createBufferData(planes, 32, 2, 0, 8, 1, false), -1);
  const auto errors = p.log.values(Error);
  ASSERT_EQ(p.log.count(Error), 1);
  EXPECT_EQ(p.log.events().back().code, 0x80020100u);
  // The error is reported through the callback only; the source's own error code stays 0.
  EXPECT_EQ(p.source.getErrorCode(), 0u);
}

TEST(AudioBaseLifecycle, InitializeChecksDepthAndReadBodyChecksItsInputs) {
  // 8 bits plays (widened like the rest); widths with no container are refused.
  for (int bits : {12, 20}) {
    PatternSource s(2, bits, 48000);
    EventLog log;
    s.setCallback(&EventLog::callback, &log);
    audioInfo_t info{};
    info.bitsPerSample = static_cast<std::uint16_t>(bits);
    s.setAudioInfo(info, {}, 0, 0);
    EXPECT_FALSE(s.initialize());
    EXPECT_EQ(s.getThread(), nullptr);
    EXPECT_EQ(log.events().at(0).code, 0x80020100u);
  }
  {
    PatternSource s(2, 8, 48000);
    audioInfo_t info{};
    info.bitsPerSample = 8;
    s.setAudioInfo(info, {}, 0, 0);
    EXPECT_TRUE(s.initialize());
  }
  // No file and no buffer set: the read body reports and ends.
  PatternSource s(2, 16, 48000);
  EventLog log;
  s.setCallback(&EventLog::callback, &log);
  audioInfo_t info{};
  info.bitsPerSample = 16;
  s.setAudioInfo(info, {}, 0, 0);
  ASSERT_TRUE(s.initialize());
  s.runThread();
  ASSERT_TRUE(log.waitFor(Error));
  s.stopThread();
  EXPECT_EQ(log.events().at(0).code, 0x80010100u);
  // Opening a path that does not exist fails and reports the same code.
  EXPECT_FALSE(s.openFile("/nonexistent/x.pat"));
  EXPECT_EQ(log.events().back().code, 0x80010100u);
}

}  // namespace

namespace {

// Makes two protected AudioBase helpers callable from the tests.
struct ParsingHelpers : testing_support::PatternSource {
  ParsingHelpers() : PatternSource(2, 16, 44100) {}
  using AudioBase::extensionIs;
  using AudioBase::openForParsing;
};

TEST(AudioBaseParsing, ExtensionsCompareWholeAndWithoutCase) {
  struct Case {
    const char* extension;
    bool matches;
  };
  // The match takes the whole extension, ignores case and needs the leading dot; an empty or null
  // extension never matches.
  const Case cases[] = {{".wav", true},   {".WAV", true}, {".WaV", true}, {".wa", false},
                        {".wavx", false}, {"wav", false}, {"", false},    {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension != nullptr ? c.extension : "(null)");
    EXPECT_EQ(ParsingHelpers::extensionIs(c.extension, ".wav"), c.matches);
  }
}

TEST(AudioBaseParsing, OpenForParsingReportsMissingAndEmptyFiles) {
  fixtures::TempDir dir;
  fixtures::writeFile(dir.file("empty.pat"), {});
  fixtures::writeFile(dir.file("some.pat"), {1, 2, 3});
  ParsingHelpers helpers;
  testing_support::EventLog log;
  helpers.setCallback(&testing_support::EventLog::callback, &log);
  platform::File f;
  std::uint64_t size = 99;
  // A missing path and a null path both fail to open.
  EXPECT_FALSE(helpers.openForParsing(dir.file("missing.pat").c_str(), f, size));
  EXPECT_FALSE(helpers.openForParsing(nullptr, f, size));
  platform::File empty;
  // An empty file opens but is still refused, with a seek error instead of an open error.
  EXPECT_FALSE(helpers.openForParsing(dir.file("empty.pat").c_str(), empty, size));
  platform::File some;
  ASSERT_TRUE(helpers.openForParsing(dir.file("some.pat").c_str(), some, size));
  // On success the file's size comes back, here 3 bytes.
  EXPECT_EQ(size, 3u);
  const auto events = log.events();
  // Only the three failures sent events; the good open sent none.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, makeErrorCode(0x80, ErrorCodes::FileOpenFailed));
  EXPECT_EQ(events[1].code, makeErrorCode(0x80, ErrorCodes::FileOpenFailed));
  EXPECT_EQ(events[2].code, makeErrorCode(0x80, ErrorCodes::SeekFailed));
}

}  // namespace
