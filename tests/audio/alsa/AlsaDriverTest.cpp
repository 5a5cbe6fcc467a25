// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "audio/alsa/FakeSysfs.h"
#include "fixtures/TempDir.h"
#include "platform/audio/alsa/AlsaDriver.h"
#include "platform/audio/alsa/AlsaDriverFactory.h"

namespace asio::alsa {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// An inline ALSA PCM definition using the null plugin, which discards what it is given. Tests that
// need no output use it: it accepts any channel count and does not pace the writer.
constexpr const char* kNullPcm = "{ type null }";
// Passed as periodFrames and handed back by getBufferSize as the preferred size.
// NegotiatesTheWidestFormatAndTheExactRate expects the card period to equal it.
constexpr long kPeriod = 64;      // PCM frames per switch in these tests
// With DSD_U32_BE carrying 32 samples per channel per card frame, 256 samples give a card period
// of 256 / 32 = 8 frames, as SwitchesToTheCardsPreferredDsdFormat checks.
constexpr long kDsdPeriod = 256;  // DSD samples per switch

// A file plugin over a null slave, with raw format. Every frame written to the PCM lands byte for
// byte in the file at path, so a test can read back exactly what the card received.
std::string filePcm(const std::string& path) {
  return "{ type file slave.pcm { type null } file \"" + path + "\" format raw }";
}

// Every test driver starts from these options. The name is what init reports in DriverInfo, and
// the period settings make buffer sizes predictable.
AlsaDriverOptions options(const std::string& pcm) {
  AlsaDriverOptions o;
  o.name = "Test DAC";
  o.pcm = pcm;
  o.periodFrames = kPeriod;
  o.dsdPeriodFrames = kDsdPeriod;
  return o;
}

// The buffer switch has no user pointer, so the test's session is global.
struct Session {
  // Set by open() before any buffer switch, so the callback can call stop() on the same driver.
  AlsaDriver* driver = nullptr;
  std::vector<BufferInfo> infos;
  std::size_t bytesPerChannel = 0;
  // False makes the callback only count switches: buffers are neither filled nor kept, and indices
  // is not appended to.
  bool record = true;
  int stopAt = 0;             // the switch that calls stop() from inside the callback
  std::vector<Bytes> played;  // per channel, every byte written, in order
  // The buffer half index of each recorded switch, including the switch that calls stop().
  std::vector<long> indices;
  std::mutex mutex;
  std::condition_variable changed;
  // Written on the driver's thread and read by the host thread, so every access holds mutex.
  int switches = 0;
};
// Points at the running fixture's Session between SetUp and TearDown; the callback dereferences it
// without a null check.
Session* session = nullptr;

// The count is taken and announced before the record check, so waitForSwitches works even with
// recording off. The stopping switch fills nothing, so stopAt = 7 leaves six switches of data.
void onBufferSwitch(long index, bool) {
  Session& s = *session;
  int n = 0;
  {
    std::lock_guard lock(s.mutex);
    n = ++s.switches;
  }
  s.changed.notify_all();
  if (!s.record) return;
  // Pushed before the stopAt check, so the stopping switch's index is kept even though it writes
  // no bytes.
  s.indices.push_back(index);
  if (n == s.stopAt) {
    EXPECT_EQ(s.driver->stop(), ASE_OK);
    return;
  }
  // Fills half `index` of every host channel and mirrors each byte into played[c]. With n = 1 this
  // gives byte 0 of channel 0 as 37 and of channel 1 as 138. The i >> 8 term makes byte 256 differ
  // from byte 0, where i * 3 alone would repeat modulo 256.
  for (std::size_t c = 0; c < s.infos.size(); ++c) {
    auto* out = static_cast<std::uint8_t*>(s.infos[c].buffers[index]);
    for (std::size_t i = 0; i < s.bytesPerChannel; ++i) {
      // Differs per switch, channel and byte, so any misplaced byte shows.
      out[i] = static_cast<std::uint8_t>(n * 37 + static_cast<int>(c) * 101 + static_cast<int>(i) * 3 + (i >> 8));
      s.played[c].push_back(out[i]);
    }
  }
}

void noRateChange(double) {}
long noMessage(long, long, void*, double*) { return 0; }
void* noTimeInfo(void*, long, bool) { return nullptr; }
// Only the buffer switch does work; the other three callbacks accept their arguments and return
// nothing useful.
const Callbacks kCallbacks{onBufferSwitch, noRateChange, noMessage, noTimeInfo};

class AlsaDriverTest : public testing::Test {
 protected:
  // The fixture's own Session becomes the one the global callback uses.
  void SetUp() override { session = &s; }
  void TearDown() override { session = nullptr; }

  // The host's open sequence; returns the first result that is not success.
  ASIOError open(AlsaDriver& d, bool dsd, double rate, long channels) {
    // Stored first, because a stream started later calls stop() through it.
    s.driver = &d;
    DriverInfo info{};
    if (ASIOError r = d.init(&info); r != ASE_OK) return r;
    // The format switch comes before setSampleRate. In DSD mode only rates that are a whole number
    // of card words are accepted, and the switch is refused once buffers exist.
    if (dsd) {
      IoFormat format{};
      format.formatType = kASIODSDFormat;
      if (ASIOError r = d.future(kAsioSetIoFormat, &format); r != ASE_SUCCESS) return r;
    }
    if (ASIOError r = d.setSampleRate(rate); r != ASE_OK) return r;
    // Only the preferred size is used; it becomes the buffer size for createBuffers.
    long lo = 0, hi = 0, preferred = 0, granularity = 0;
    if (ASIOError r = d.getBufferSize(&lo, &hi, &preferred, &granularity); r != ASE_OK) return r;
    // Output channels 0 to channels − 1. BufferInfo{} leaves isInput false.
    s.infos.assign(static_cast<std::size_t>(channels), BufferInfo{});
    for (long i = 0; i < channels; ++i) s.infos[static_cast<std::size_t>(i)].channelNum = i;
    if (ASIOError r = d.createBuffers(s.infos.data(), channels, preferred, &kCallbacks); r != ASE_OK) return r;
    ChannelInfo ch{};
    if (ASIOError r = d.getChannelInfo(&ch); r != ASE_OK) return r;
    // 0 marks DSD, where one bit is one sample: a preferred size of 256 gives 256 / 8 = 32 bytes
    // per channel. An Int32LSB channel at 64 frames gives 64 * 4 = 256 bytes.
    const long bytes = ch.type == ASIOSTDSDInt8MSB1 ? 0 : ch.type - ASIOSTInt16LSB + 2;  // 16->2, 17->3, 18->4
    s.bytesPerChannel = static_cast<std::size_t>(bytes == 0 ? preferred / 8 : preferred * bytes);
    // One empty record per host channel; the callback appends to it.
    s.played.assign(static_cast<std::size_t>(channels), Bytes{});
    return ASE_OK;
  }

  // A snapshot under the lock, since the writer thread may still be counting.
  int switches() {
    std::lock_guard lock(s.mutex);
    return s.switches;
  }

  // Returns false if `n` switches have not happened within 10 seconds, so a stalled writer fails
  // the test instead of hanging it.
  bool waitForSwitches(int n) {
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, 10s, [&] { return s.switches >= n; });
  }

  // What the card must receive: each channel's bytes taken `width` at a time,
  // channels side by side (S32_LE frames, DSD_U32_BE groups).
  Bytes interleaved(std::size_t width) const {
    Bytes out;
    // Group count comes from channel 0, so every channel is taken to have the same length. For
    // example, two channels of 256 bytes with width 4 give 64 groups and 512 output bytes:
    // ch0[0..3], ch1[0..3], ch0[4..7] and so on.
    const std::size_t groups = s.played.empty() ? 0 : s.played[0].size() / width;
    for (std::size_t g = 0; g < groups; ++g)
      for (const auto& ch : s.played)
        out.insert(out.end(), ch.begin() + static_cast<long>(g * width),
                   ch.begin() + static_cast<long>((g + 1) * width));
    return out;
  }

  Session s;
};

// What a card must receive from the bytes the host wrote: `hostWidth` bytes
// per channel per frame, reversed for little-endian DSD words, widened with
// a sign byte for S24_LE, card channels the host does not feed silent.
enum class Shape { Copy, Reverse, Widen };
// For host word 01 02 83, Widen gives 01 02 83 FF because the top bit of 0x83 is set. Reverse
// turns 01 02 03 04 into 04 03 02 01. A card channel beyond played.size() gets cardWidth bytes of
// `silence`.
Bytes cardBytes(const std::vector<Bytes>& played, std::size_t hostWidth, std::size_t cardChannels, Shape shape,
                std::uint8_t silence) {
  Bytes out;
  const std::size_t cardWidth = shape == Shape::Widen ? hostWidth + 1 : hostWidth;
  // Steps one host word at a time through channel 0 and stops after its last whole word.
  for (std::size_t g = 0; g * hostWidth < played[0].size(); ++g) {
    for (std::size_t c = 0; c < cardChannels; ++c) {
      if (c >= played.size()) {
        out.insert(out.end(), cardWidth, silence);
        continue;
      }
      Bytes word(played[c].begin() + static_cast<long>(g * hostWidth),
                 played[c].begin() + static_cast<long>((g + 1) * hostWidth));
      if (shape == Shape::Reverse) std::reverse(word.begin(), word.end());
      if (shape == Shape::Widen) word.push_back((word.back() & 0x80) != 0 ? 0xFF : 0x00);
      out.insert(out.end(), word.begin(), word.end());
    }
  }
  return out;
}

struct CardCase {
  const char* name;
  // A space-separated list of ALSA format names, written into the test card's definition.
  const char* formats;  // what the card offers
  const char* rates;
  bool dsd;
  // The rate the host asks for. For DSD this is the bit rate, and cardRate is that rate divided by
  // the samples per card word.
  double rate;
  long hostChannels;
  ASIOSampleType type;      // what the host is told
  snd_pcm_format_t format;  // what the card is given
  unsigned cardRate;
  // Bytes per channel per frame as the host writes them: 3 for Int24LSB, 1 for a DSD_U8 byte of
  // eight samples.
  std::size_t hostWidth;
  Shape shape;
};

// Lets gtest print a case as its name, host channels, rate and offered formats instead of raw
// bytes.
void PrintTo(const CardCase& c, std::ostream* os) {
  *os << c.name << ": " << c.hostChannels << " ch at " << static_cast<long>(c.rate) << " Hz to a card offering "
      << c.formats;
}

class AlsaDriverCard : public AlsaDriverTest, public testing::WithParamInterface<CardCase> {};

// A plug-in card offering only some formats, rates and exactly two channels.
TEST_P(AlsaDriverCard, ChoosesTheCardsBestFormatAndFeedsItUnchanged) {
  const CardCase& c = GetParam();
  fixtures::TempDir dir;
  const std::string out = dir.file("card.raw");
  // The test card takes its offered formats and rates from the definition string, exposes exactly
  // two channels and writes to `out`. alsaConfig registers the card type so ALSA can load it from
  // QUELDA_TEST_ALSA_CARD.
  AlsaDriverOptions o = options(std::string("{ type queldacard formats \"") + c.formats + "\" rates \"" + c.rates +
                                "\" channels 2 file \"" + out + "\" }");
  o.alsaConfig = std::string("pcm_type.queldacard { lib \"") + QUELDA_TEST_ALSA_CARD + "\" }";
  {
    // Scoped so the driver is destroyed before the output file is read below.
    AlsaDriver d(o);
    ASSERT_EQ(d.init(nullptr), ASE_OK);
    // 384000 and 3072000 appear in no case's rate list, so the driver must refuse rather than let
    // ALSA resample.
    EXPECT_EQ(d.canSampleRate(c.dsd ? 3072000 : 384000), ASE_NoClock) << "a rate the card does not list";
    ASSERT_EQ(open(d, c.dsd, c.rate, c.hostChannels), ASE_OK);
    ChannelInfo ch{};
    ASSERT_EQ(d.getChannelInfo(&ch), ASE_OK);
    EXPECT_EQ(ch.type, c.type);
    EXPECT_EQ(d.cardFormat(), c.format);
    // 2822400 / 32 = 88200 for DSD_U32_LE, 2822400 / 16 = 176400 for DSD_U16_LE, and 5644800 / 8 =
    // 705600 for DSD_U8.
    EXPECT_EQ(d.cardRate(), c.cardRate);
    EXPECT_EQ(d.cardChannels(), 2u);
    // Named as ALSA names it, for the signal path.
    DeviceFormat named{};
    ASSERT_TRUE(d.describeFormat(&named));
    EXPECT_STREQ(named.sampleFormat, snd_pcm_format_name(c.format));
    EXPECT_EQ(named.periodFrames, static_cast<long>(d.cardPeriod()));
    // The ring must hold at least two periods, so one can play while the next is written.
    EXPECT_GE(named.ringFrames, 2 * named.periodFrames);
    // The fifth switch stops the stream, so four switches of data reach the card.
    s.stopAt = 5;
    ASSERT_EQ(d.start(), ASE_OK);
    ASSERT_TRUE(d.waitForStreamEnd(10s));
    EXPECT_EQ(d.stop(), ASE_OK);
  }
  ASSERT_EQ(s.played[0].size(), 4 * s.bytesPerChannel);
  // Only the mono-host cases hit the silence path. For PCM the silent card channel is zero bytes;
  // for DSD it is 0x69, the byte the layout test expects for an unfed DSD channel.
  EXPECT_EQ(fixtures::readFile(out), cardBytes(s.played, c.hostWidth, 2, c.shape, c.dsd ? 0x69 : 0x00));
}

// S24_LE is the case that needs Widen, and DSD_U32_LE and DSD_U16_LE need Reverse. DSD_U8 and
// every other PCM layout are copied.
INSTANTIATE_TEST_SUITE_P(
    Cards, AlsaDriverCard,
    testing::Values(CardCase{"S24_3", "S16_LE S24_3LE", "44100 96000", false, 96000, 2, ASIOSTInt24LSB,
                             SND_PCM_FORMAT_S24_3LE, 96000, 3, Shape::Copy},
                    CardCase{"S24In32", "S16_LE S24_LE", "44100", false, 44100, 2, ASIOSTInt24LSB,
                             SND_PCM_FORMAT_S24_LE, 44100, 3, Shape::Widen},
                    CardCase{"S16", "S16_LE", "48000", false, 48000, 2, ASIOSTInt16LSB, SND_PCM_FORMAT_S16_LE, 48000, 2,
                             Shape::Copy},
                    CardCase{"S32MonoHost", "S32_LE S16_LE", "44100", false, 44100, 1, ASIOSTInt32LSB,
                             SND_PCM_FORMAT_S32_LE, 44100, 4, Shape::Copy},
                    CardCase{"DsdU32Le", "S32_LE DSD_U32_LE DSD_U16_BE", "44100 88200", true, 2822400, 2,
                             ASIOSTDSDInt8MSB1, SND_PCM_FORMAT_DSD_U32_LE, 88200, 4, Shape::Reverse},
                    CardCase{"DsdU16Le", "S32_LE DSD_U16_LE DSD_U8", "44100 176400 352800", true, 2822400, 2,
                             ASIOSTDSDInt8MSB1, SND_PCM_FORMAT_DSD_U16_LE, 176400, 2, Shape::Reverse},
                    CardCase{"DsdU8", "S24_3LE DSD_U8", "352800 705600", true, 5644800, 2, ASIOSTDSDInt8MSB1,
                             SND_PCM_FORMAT_DSD_U8, 705600, 1, Shape::Copy},
                    CardCase{"DsdU8MonoHost", "DSD_U8", "352800", true, 2822400, 1, ASIOSTDSDInt8MSB1,
                             SND_PCM_FORMAT_DSD_U8, 352800, 1, Shape::Copy}),
    [](const auto& p) { return std::string(p.param.name); });

// Every number of an ALSA section has a range. A value outside it keeps the
// default and stops the device with a message naming file, section and key.
TEST(AlsaDriverOptions, RefusesNumbersOutsideTheirRange) {
  struct Case {
    const char* key;
    const char* value;
    long periodFrames;
    long dsdPeriodFrames;
    unsigned periods;
    const char* range;  // null: taken
  };
  // The defaults show in every refused row: 512 period frames, 32768 DSD period frames and 4
  // periods. 2147483648 is one past the 32-bit maximum, the 20-digit value overflows a long, and
  // "512 frames" has trailing text, so each is refused rather than cut short.
  const Case cases[] = {
      {"periodFrames", "1024", 1024, 32768, 4, nullptr},
      {"periodFrames", "0", 512, 32768, 4, "from 8 to 1048576; 512 is used"},
      {"periodFrames", "-5", 512, 32768, 4, "from 8 to 1048576; 512 is used"},
      {"periodFrames", "2147483648", 512, 32768, 4, "from 8 to 1048576; 512 is used"},
      {"periodFrames", "99999999999999999999", 512, 32768, 4, "from 8 to 1048576; 512 is used"},
      {"periodFrames", "512 frames", 512, 32768, 4, "from 8 to 1048576; 512 is used"},
      {"dsdPeriodFrames", "16", 512, 32768, 4, "from 32 to 16777216; 32768 is used"},
      {"dsdPeriodFrames", "65536", 512, 65536, 4, nullptr},
      {"periods", "0", 512, 32768, 4, "from 2 to 64; 4 is used"},
      {"periods", "65", 512, 32768, 4, "from 2 to 64; 4 is used"},
      {"periods", "2", 512, 32768, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    platform::IniSection section("My DAC");
    // The origin is the path that starts the error text, so the message tells the user which file
    // to edit.
    section.setOrigin("/home/u/.config/drivers.ini");
    section.set("pcm", kNullPcm);
    section.set(c.key, c.value);
    const auto o = AlsaDriverOptions::from(section);
    EXPECT_EQ(o.periodFrames, c.periodFrames);
    EXPECT_EQ(o.dsdPeriodFrames, c.dsdPeriodFrames);
    EXPECT_EQ(o.periods, c.periods);
    // A driver is built even from refused options. Its init then returns InvalidParameter and
    // passes the section and key on in errorMessage.
    AlsaDriver driver(o);
    DriverInfo info{};
    if (c.range == nullptr) {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(driver.init(&info), ASE_OK);
      continue;
    }
    EXPECT_EQ(o.error, std::string("/home/u/.config/drivers.ini: [My DAC] ") + c.key + " = " + c.value +
                           ": not a whole number " + c.range);
    EXPECT_EQ(driver.init(&info), ASE_InvalidParameter);
    EXPECT_NE(std::string(info.errorMessage).find(std::string("[My DAC] ") + c.key), std::string::npos)
        << info.errorMessage;
  }
}

TEST_F(AlsaDriverTest, RefusesTheDsdSwitchOnACardWithoutDsdFormats) {
  // The card offers only PCM formats, yet lists 2822400 among its rates.
  AlsaDriverOptions o = options("{ type queldacard formats \"S16_LE S32_LE\" rates \"44100 2822400\" channels 2 }");
  o.alsaConfig = std::string("pcm_type.queldacard { lib \"") + QUELDA_TEST_ALSA_CARD + "\" }";
  AlsaDriver d(o);
  ASSERT_EQ(d.init(nullptr), ASE_OK);
  IoFormat format{};
  format.formatType = kASIODSDFormat;
  // Refused for lack of a DSD format, so the driver stays in PCM mode. The channel type remains
  // Int32, and 2822400 is still a valid PCM rate because the card lists it.
  EXPECT_NE(d.future(kAsioSetIoFormat, &format), ASE_SUCCESS);
  ChannelInfo ch{};
  ASSERT_EQ(d.getChannelInfo(&ch), ASE_OK);
  EXPECT_EQ(ch.type, ASIOSTInt32LSB);
  EXPECT_EQ(d.canSampleRate(2822400), ASE_OK) << "still a PCM card";
  EXPECT_EQ(d.canSampleRate(48000), ASE_NoClock);
}

TEST_F(AlsaDriverTest, NegotiatesTheWidestFormatAndTheExactRate) {
  AlsaDriver d(options(kNullPcm));
  DriverInfo info{};
  ASSERT_EQ(d.init(&info), ASE_OK);
  EXPECT_STREQ(info.name, "Test DAC");
  long inputs = -1, outputs = -1;
  ASSERT_EQ(d.getChannels(&inputs, &outputs), ASE_OK);
  EXPECT_EQ(inputs, 0);
  // The null PCM sets no upper limit on channels, so 32 is the driver's own cap.
  // RejectsBuffersItCannotServe shows 33 being refused.
  EXPECT_EQ(outputs, 32);  // the null PCM takes any count; we cap what we offer

  struct RateCase {
    double rate;
    ASIOError result;
  };
  // 768000 is accepted because the null PCM takes any integer rate. 44100.5, zero and negative
  // rates return NoClock without reaching the card.
  for (const RateCase& c : {RateCase{44100, ASE_OK}, RateCase{768000, ASE_OK}, RateCase{44100.5, ASE_NoClock},
                            RateCase{0, ASE_NoClock}, RateCase{-48000, ASE_NoClock}})
    EXPECT_EQ(d.canSampleRate(c.rate), c.result) << c.rate;
  EXPECT_EQ(d.setSampleRate(44100.5), ASE_NoClock);

  ASSERT_EQ(open(d, false, 96000, 2), ASE_OK);
  double rate = 0;
  EXPECT_EQ(d.getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 96000);
  ChannelInfo ch{};
  // open() made buffers for channels 0 and 1, so channel 1 is active and channel 2 is not.
  ch.channel = 1;
  ASSERT_EQ(d.getChannelInfo(&ch), ASE_OK);
  EXPECT_EQ(ch.type, ASIOSTInt32LSB);
  EXPECT_TRUE(ch.isActive);
  ch.channel = 2;
  ASSERT_EQ(d.getChannelInfo(&ch), ASE_OK);
  EXPECT_FALSE(ch.isActive);
  // S32_LE is the widest format on offer, and the host gets it unconverted as Int32LSB.
  EXPECT_EQ(d.cardFormat(), SND_PCM_FORMAT_S32_LE);
  EXPECT_EQ(d.cardRate(), 96000u);
  EXPECT_EQ(d.cardChannels(), 2u);
  EXPECT_EQ(d.cardPeriod(), static_cast<snd_pcm_uframes_t>(kPeriod));
}

TEST_F(AlsaDriverTest, RejectsBuffersItCannotServe) {
  AlsaDriver d(options(kNullPcm));
  ASSERT_EQ(d.init(nullptr), ASE_OK);
  // Each entry is {isInput, channelNum, buffers}: two output channels with no buffers yet.
  BufferInfo infos[2]{{false, 0, {}}, {false, 1, {}}};
  // Buffer creation needs a sample rate, because the card is configured from it.
  EXPECT_EQ(d.createBuffers(infos, 2, 64, &kCallbacks), ASE_InvalidMode) << "no rate set yet";
  ASSERT_EQ(d.setSampleRate(44100), ASE_OK);
  // 33 channels is one more than the 32 outputs getChannels reports.
  EXPECT_EQ(d.createBuffers(infos, 33, 64, &kCallbacks), ASE_InvalidParameter);
  EXPECT_EQ(d.createBuffers(infos, 2, 0, &kCallbacks), ASE_InvalidParameter);
  EXPECT_EQ(d.createBuffers(infos, 2, 64, nullptr), ASE_InvalidParameter);
  ASSERT_EQ(d.createBuffers(infos, 2, 64, &kCallbacks), ASE_OK);
  EXPECT_NE(infos[0].buffers[0], nullptr);
  // The two halves of a channel are separate buffers, so the host can fill one while the card
  // plays the other.
  EXPECT_NE(infos[1].buffers[1], infos[1].buffers[0]);
  EXPECT_EQ(d.createBuffers(infos, 2, 64, &kCallbacks), ASE_InvalidMode) << "buffers exist";
  IoFormat dsd{};
  dsd.formatType = kASIODSDFormat;
  // Switching format with buffers alive is refused; they must be disposed of first.
  EXPECT_EQ(d.future(kAsioSetIoFormat, &dsd), ASE_InvalidMode) << "format switch with buffers";
  ASSERT_EQ(d.disposeBuffers(), ASE_OK);
  // A second dispose finds nothing to free and reports InvalidMode rather than OK.
  EXPECT_EQ(d.disposeBuffers(), ASE_InvalidMode);

  // In DSD mode a buffer is a whole number of 32-sample card words.
  ASSERT_EQ(d.future(kAsioSetIoFormat, &dsd), ASE_SUCCESS);
  ASSERT_EQ(d.setSampleRate(2822400), ASE_OK);
  // 48 samples is one and a half 32-sample words and is refused; 64 is exactly two words.
  EXPECT_EQ(d.createBuffers(infos, 2, 48, &kCallbacks), ASE_InvalidParameter);
  EXPECT_EQ(d.createBuffers(infos, 2, 64, &kCallbacks), ASE_OK);
}

struct DsdRateCase {
  double dsdRate;
  // For example, 2822400 / 32 = 88200.
  unsigned cardRate;  // DSD_U32_BE carries 32 samples per channel per frame
};

void PrintTo(const DsdRateCase& c, std::ostream* os) {
  *os << "DSD " << static_cast<long>(c.dsdRate) << " Hz on a " << c.cardRate << " Hz card";
}

class AlsaDriverDsd : public AlsaDriverTest, public testing::WithParamInterface<DsdRateCase> {};

TEST_P(AlsaDriverDsd, SwitchesToTheCardsPreferredDsdFormat) {
  AlsaDriver d(options(kNullPcm));
  ASSERT_EQ(d.init(nullptr), ASE_OK);
  IoFormat format{};
  format.formatType = kASIODSDFormat;
  ASSERT_EQ(d.future(kAsioSetIoFormat, &format), ASE_SUCCESS);
  IoFormat current{};
  ASSERT_EQ(d.future(kAsioGetIoFormat, &current), ASE_SUCCESS);
  EXPECT_EQ(current.formatType, kASIODSDFormat);
  // 44100 / 32 = 1378.125 is not a whole number of card frames, so DSD mode refuses it.
  EXPECT_EQ(d.canSampleRate(44100), ASE_NoClock) << "not a whole number of card words";

  ASSERT_EQ(open(d, true, GetParam().dsdRate, 2), ASE_OK);
  long lo = 0, hi = 0, preferred = 0, granularity = 0;
  ASSERT_EQ(d.getBufferSize(&lo, &hi, &preferred, &granularity), ASE_OK);
  // The preferred size is dsdPeriodFrames and the granularity is one 32-sample word.
  EXPECT_EQ(preferred, kDsdPeriod);
  EXPECT_EQ(granularity, 32);
  ChannelInfo ch{};
  ASSERT_EQ(d.getChannelInfo(&ch), ASE_OK);
  EXPECT_EQ(ch.type, ASIOSTDSDInt8MSB1);
  EXPECT_EQ(d.cardFormat(), SND_PCM_FORMAT_DSD_U32_BE);
  EXPECT_EQ(d.cardRate(), GetParam().cardRate);
  // 256 samples / 32 per frame = 8 card frames.
  EXPECT_EQ(d.cardPeriod(), static_cast<snd_pcm_uframes_t>(kDsdPeriod / 32));

  // And back to PCM once the buffers are gone.
  ASSERT_EQ(d.disposeBuffers(), ASE_OK);
  // Allowed again only because disposeBuffers came first.
  format.formatType = kASIOPCMFormat;
  ASSERT_EQ(d.future(kAsioSetIoFormat, &format), ASE_SUCCESS);
  ASSERT_EQ(d.getChannelInfo(&ch), ASE_OK);
  EXPECT_EQ(ch.type, ASIOSTInt32LSB);
}

// Each card rate is the DSD rate / 32: DSD64, DSD128 and DSD256 on DSD_U32_BE.
INSTANTIATE_TEST_SUITE_P(Rates, AlsaDriverDsd,
                         testing::Values(DsdRateCase{2822400, 88200}, DsdRateCase{5644800, 176400},
                                         DsdRateCase{11289600, 352800}),
                         [](const testing::TestParamInfo<DsdRateCase>& p) {
                           return "Dsd" + std::to_string(static_cast<long>(p.param.dsdRate));
                         });

TEST_F(AlsaDriverTest, ReportsNotPresentWhenTheCardIsMissing) {
  FakeSysfs sys;
  // The only card present is a PCI one with no USB product, so no case below can match it.
  sys.addPciCard(0, "PCH");
  struct Case {
    const char* what;
    std::string usbProduct, card, pcm;
  };
  // Each case asks for something absent: a USB product, a card id, no name at all, or an ALSA PCM
  // name that does not exist. Each must give NotPresent with a non-empty message.
  for (const Case& c : {Case{"usb product", "Reference DAC", "", ""}, Case{"card id", "", "DAC", ""},
                        Case{"nothing named", "", "", ""}, Case{"unknown pcm", "", "", "quelda_no_such_pcm"}}) {
    AlsaDriverOptions o = options(c.pcm);
    o.usbProduct = c.usbProduct;
    o.card = c.card;
    o.sysfsRoot = sys.root();
    AlsaDriver d(o);
    DriverInfo info{};
    EXPECT_EQ(d.init(&info), ASE_NotPresent) << c.what;
    EXPECT_STRNE(info.errorMessage, "") << c.what;
    long in = 0, out = 0;
    // The NotPresent state persists after init, so later queries report the same result.
    EXPECT_EQ(d.getChannels(&in, &out), ASE_NotPresent) << c.what;
  }

  // Through the registry's factory and the real /sys.
  platform::IniSection section("Absent DAC");
  section.set("backend", "alsa");
  section.set("card", "QueldaNoSuchCard");
  // The factory returns a driver even for an absent card; its absence shows up only when init
  // runs.
  const auto driver = createAlsaDriver(section);
  ASSERT_NE(driver, nullptr);
  DriverInfo info{};
  EXPECT_EQ(driver->init(&info), ASE_NotPresent);
}

// Nobody on the session bus holds the card, but another program has it open
// (one that does not reserve cards): the error names that program.
TEST_F(AlsaDriverTest, ABusyCardNamesTheProcessThatHoldsIt) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quelda-test-bus", 1);
  // A fake proc tree: card 3's playback substream owned by pid 777, and that pid's comm file.
  fixtures::TempDir proc;
  std::filesystem::create_directories(proc.file("asound/card3/pcm0p/sub0"));
  std::filesystem::create_directories(proc.file("777"));
  std::ofstream(proc.file("asound/card3/pcm0p/sub0/status")) << "state: RUNNING\nowner_pid   : 777\n";
  std::ofstream(proc.file("777/comm")) << "otherplayer\n";

  // busy 1 is set in the test card's definition. The expected text is strerror(EBUSY), followed by
  // the owner pid from the status file and its comm name with the newline dropped.
  AlsaDriverOptions o = options("{ type queldacard formats \"S32_LE\" rates \"44100\" busy 1 }");
  o.alsaConfig = std::string("pcm_type.queldacard { lib \"") + QUELDA_TEST_ALSA_CARD + "\" }";
  // Must match the card3 directory in the fake proc tree, or the owner lookup finds nothing.
  o.card = "3";
  o.procRoot = proc.path();
  AlsaDriver d(o);
  DriverInfo info{};
  // A busy card exists, so the result is HWMalfunction rather than NotPresent.
  EXPECT_EQ(d.init(&info), ASE_HWMalfunction);
  EXPECT_NE(std::string(info.errorMessage).find("Device or resource busy, held by pid 777 (otherplayer)"),
            std::string::npos)
      << info.errorMessage;
}

struct LayoutCase {
  const char* name;
  bool dsd;
  double rate;
  long channels;
  std::size_t width;  // bytes per channel per card frame
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class AlsaDriverLayout : public AlsaDriverTest, public testing::WithParamInterface<LayoutCase> {};

// The file PCM writes exactly what reaches the card.
TEST_P(AlsaDriverLayout, CardReceivesTheHostsBytesInterleaved) {
  const LayoutCase& c = GetParam();
  fixtures::TempDir dir;
  const std::string out = dir.file("card.raw");
  {
    AlsaDriver d(options(filePcm(out)));
    ASSERT_EQ(open(d, c.dsd, c.rate, c.channels), ASE_OK);
    // Seven switches mean six periods of data. indices still records all seven, because the
    // stopping switch pushes its index before returning.
    s.stopAt = 7;
    ASSERT_EQ(d.start(), ASE_OK);
    ASSERT_TRUE(d.waitForStreamEnd(10s)) << "stop() inside the buffer switch must end the stream";
    EXPECT_EQ(d.stop(), ASE_OK);
    EXPECT_EQ(switches(), 7);
    // The file PCM never stalls the writer, so no period is late.
    EXPECT_EQ(d.underruns(), 0);
    EXPECT_EQ(d.disposeBuffers(), ASE_OK);
  }
  // The driver alternates buffer halves from 0, including on the switch that stops.
  EXPECT_EQ(s.indices, (std::vector<long>{0, 1, 0, 1, 0, 1, 0}));
  ASSERT_EQ(s.played[0].size(), 6 * s.bytesPerChannel);
  // Width 4 covers S32_LE frames and DSD_U32_BE words alike. Neither needs byte reversal, so plain
  // interleaving is the expected file.
  EXPECT_EQ(fixtures::readFile(out), interleaved(c.width));
}

// The mono case has a host channel count equal to the card's, because the file PCM over null takes
// any count, so no silent channel appears.
INSTANTIATE_TEST_SUITE_P(Formats, AlsaDriverLayout,
                         testing::Values(LayoutCase{"Pcm44k1Stereo", false, 44100, 2, 4},
                                         LayoutCase{"Pcm384kSixChannels", false, 384000, 6, 4},
                                         LayoutCase{"PcmMono", false, 48000, 1, 4},
                                         LayoutCase{"Dsd64Stereo", true, 2822400, 2, 4},
                                         LayoutCase{"Dsd256Stereo", true, 11289600, 2, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

// Fails one chosen write with an error only hardware produces; every other
// write reaches the PCM.
struct InjectedFault {
  // Counted from 1: failAt = 3 fails the third write.
  int failAt = 0;
  // A positive errno, returned negated in the way snd_pcm_writei reports failure.
  int error = 0;
  bool sticky = false;  // keep failing after failAt
  // Counts failed and forwarded calls alike.
  int writes = 0;
  // Installed as the driver's write hook. It forwards to snd_pcm_writei with the same arguments
  // except on the chosen call.
  static snd_pcm_sframes_t write(void* context, snd_pcm_t* pcm, const void* frames, snd_pcm_uframes_t count) {
    auto& f = *static_cast<InjectedFault*>(context);
    ++f.writes;
    // Non-sticky with failAt = 3: the third call fails and calls four onward are forwarded.
    // Sticky: every call from the third on fails.
    if (f.writes == f.failAt || (f.sticky && f.writes > f.failAt)) return -f.error;
    return snd_pcm_writei(pcm, frames, count);
  }
};

struct RecoveryCase {
  const char* name;
  int error;
  // How many underruns the driver should count for this error.
  long underruns;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name << " (errno " << c.error << ")"; }

class AlsaDriverRecovery : public AlsaDriverTest, public testing::WithParamInterface<RecoveryCase> {};

TEST_P(AlsaDriverRecovery, RecoversAndLosesNoData) {
  fixtures::TempDir dir;
  const std::string out = dir.file("card.raw");
  // The failure hits the third period, after two good writes.
  InjectedFault fault{3, GetParam().error};
  {
    AlsaDriverOptions o = options(filePcm(out));
    o.write = InjectedFault::write;
    o.writeContext = &fault;
    AlsaDriver d(o);
    ASSERT_EQ(open(d, false, 44100, 2), ASE_OK);
    s.stopAt = 7;
    ASSERT_EQ(d.start(), ASE_OK);
    ASSERT_TRUE(d.waitForStreamEnd(10s));
    EXPECT_EQ(switches(), 7);
    EXPECT_EQ(d.underruns(), GetParam().underruns);
    EXPECT_FALSE(d.deviceLost());
  }
  // Six data periods plus one repeat of the failed one make seven writes.
  EXPECT_EQ(fault.writes, 7) << "the failed period is written again";
  // The file equals every host byte exactly once in order, so recovery neither drops nor
  // duplicates a period.
  EXPECT_EQ(fixtures::readFile(out), interleaved(4));
}

// Only EPIPE counts as an underrun; a suspend or an interrupted call is recovered without raising
// the count.
INSTANTIATE_TEST_SUITE_P(Errors, AlsaDriverRecovery,
                         testing::Values(RecoveryCase{"Underrun", EPIPE, 1}, RecoveryCase{"Suspend", ESTRPIPE, 0},
                                         RecoveryCase{"Interrupted", EINTR, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AlsaDriverTest, AnUnpluggedCardEndsTheStreamAndStaysNotPresent) {
  FakeSysfs sys;
  sys.addUsbCard(1, "DAC", "Reference DAC");
  // ENODEV on the third write and on every write after it.
  InjectedFault fault{3, ENODEV, true};
  AlsaDriverOptions o = options(kNullPcm);
  o.usbProduct = "Reference DAC";
  o.sysfsRoot = sys.root();
  o.write = InjectedFault::write;
  o.writeContext = &fault;
  AlsaDriver d(o);
  ASSERT_EQ(open(d, false, 44100, 2), ASE_OK);
  ASSERT_EQ(d.start(), ASE_OK);

  ASSERT_TRUE(d.waitForStreamEnd(10s)) << "the writer must end on its own";
  EXPECT_EQ(switches(), 3);
  EXPECT_EQ(fault.writes, 3) << "no retries against a vanished card";
  EXPECT_TRUE(d.deviceLost());
  // A lost device refuses to start, while stop and dispose still succeed, so the host can tear
  // down.
  EXPECT_EQ(d.start(), ASE_NotPresent);
  EXPECT_EQ(d.stop(), ASE_OK);
  EXPECT_EQ(d.disposeBuffers(), ASE_OK);

  sys.removeCard(1);
  // With the card gone from sysfs, the driver that lost it and a new one both report NotPresent.
  EXPECT_EQ(d.init(nullptr), ASE_NotPresent);
  AlsaDriver fresh(o);
  EXPECT_EQ(fresh.init(nullptr), ASE_NotPresent);

  // Found again by its USB product, not its number, so the new card 4 is accepted. init clears
  // deviceLost.
  sys.addUsbCard(4, "DAC", "Reference DAC");  // plugged in again, new card number
  EXPECT_EQ(d.init(nullptr), ASE_OK);
  EXPECT_FALSE(d.deviceLost());
  EXPECT_EQ(fresh.init(nullptr), ASE_OK);
}

TEST_F(AlsaDriverTest, StopsAndRestartsFromTheHostThread) {
  // The null PCM does not pace, so the writer runs flat out until stopped.
  AlsaDriver d(options(kNullPcm));
  // The null PCM does not pace, so the writer runs flat out until stopped.
  ASSERT_EQ(open(d, false, 44100, 2), ASE_OK);
  // Recording is off: a free-running stream only counts switches.
  s.record = false;
  ASSERT_EQ(d.start(), ASE_OK);
  EXPECT_EQ(d.start(), ASE_OK) << "already running";
  ASSERT_TRUE(waitForSwitches(3));
  ASSERT_EQ(d.stop(), ASE_OK);
  // A zero-length wait returns at once, so success means the writer thread had already ended when
  // stop() returned.
  EXPECT_TRUE(d.waitForStreamEnd(0ms)) << "stop() returns only after the writer has ended";
  // Read after stop, so restarting must continue the count past this value.
  const int stoppedAt = switches();
  EXPECT_EQ(d.stop(), ASE_OK);

  ASSERT_EQ(d.start(), ASE_OK);
  ASSERT_TRUE(waitForSwitches(stoppedAt + 3));
  // Disposing of buffers while running must first stop the stream, so the writer has ended once it
  // returns.
  EXPECT_EQ(d.disposeBuffers(), ASE_OK) << "dispose stops a running stream";
  EXPECT_TRUE(d.waitForStreamEnd(0ms));
}

}  // namespace
}  // namespace asio::alsa
