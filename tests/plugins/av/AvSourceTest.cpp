// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "contract/ErrorCode.h"
#include "contract/PluginType.h"
#include "fixtures/TempDir.h"
#include "fixtures/id3/Id3Writer.h"
#include "plugins/av/AvStream.h"
#include "plugins/flac/PcmPull.h"

namespace {

using pcmpull::Bytes;

// "command -v" succeeds only when the tool is on the PATH.
bool have(const std::string& tool) { return pcmpull::run("command -v " + tool); }

// Standard output of a shell command, or nothing when it fails.
std::string capture(const std::string& command, bool* ok = nullptr) {
  std::string out;
  // Standard error is discarded. If popen fails, the empty string comes back and `ok` is left
  // unchanged.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // `ok` is true only when the command exits with status 0; the text read so far is returned
  // either way.
  const int status = ::pclose(pipe);
  if (ok != nullptr) *ok = status == 0;
  return out;
}

std::string probe() {
  // The probe binary is looked up in the directory named by QUELDA_BIN_DIR, falling back to the
  // current directory.
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/quelda-probe";
}

// The one rule for float samples: times 2^23, nearest (ties to even), clamped; 24-bit little-endian.
Bytes floatsTo24(const Bytes& f32) {
  Bytes out;
  out.reserve(f32.size() / 4 * 3);
  // A trailing piece shorter than 4 bytes is ignored.
  for (std::size_t i = 0; i + 4 <= f32.size(); i += 4) {
    float x = 0;
    std::memcpy(&x, &f32[i], 4);
    // Scaling is by 2^23 = 8388608, clamped to [-8388608, 8388607]. So 1.0 becomes 8388607 and
    // -1.0 becomes -8388608.
    const double scaled = std::clamp(static_cast<double>(x) * 8388608.0, -8388608.0, 8388607.0);
    // nearbyint follows the default rounding mode, which rounds ties to even: 2.5 becomes 2 and
    // 3.5 becomes 4. Going through int32 gives negatives their two's-complement bits, so -1 is
    // written as FF FF FF.
    const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nearbyint(scaled)));
    for (int b = 0; b < 3; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  return out;
}

std::int32_t sample24(const Bytes& b, std::size_t index) {
  const std::size_t at = index * 3;
  // The three little-endian bytes are moved to the top of 32 bits. Shifting back by 8 sign-extends
  // them, so FF FF FF reads as -1.
  const auto u = static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) << 8;
  return static_cast<std::int32_t>(u) >> 8;
}

std::uint32_t fieldOf(const std::string& text, const std::string& key) {
  // Matches the first "key=" anywhere in the text. If the key is missing the result is 0;
  // otherwise the digits after the "=" are parsed.
  const auto at = text.find(key + "=");
  return at == std::string::npos ? 0u : static_cast<std::uint32_t>(std::stoul(text.substr(at + key.size() + 1)));
}

class AvSourceTest : public ::testing::Test {
 protected:
  // `seconds` of a sweep (lossy cases) or noise (lossless) as WAVE.
  std::string source(const std::string& name, int rate, int channels, int bits, const char* synth) {
    // sox writes the WAVE file from a synth spec. A length ending in "s" counts samples, e.g.
    // "30011s" is 30011 frames.
    const std::string wav = dir.file(name + ".wav");
    EXPECT_TRUE(pcmpull::run("sox -R -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -n -b " +
                             std::to_string(bits) + " " + wav + " synth " + synth));
    return wav;
  }
  // `start` is passed straight to the harness options. The start tests below treat it as a
  // fraction of the track.
  void decode(const std::string& path, bool ram, pcmpull::Result& r, double start = 0.0) {
    pcmpull::Options o;
    o.ram = ram;
    o.start = start;
    pcmpull::decode(module, path, o, r);
  }

  fixtures::TempDir dir;
  pcmpull::Module module{"AvSource.so"};
};

// Describes one lossless format. `tool` is the program whose presence decides whether the case
// runs, and the two command templates hold {in}, {out} and {ref} placeholders.
struct LosslessCase {
  const char* name;
  const char* tool;
  const char* ext;
  int rate;
  int channels;
  int bits;
  const char* encode;     // {in} -> {out}
  const char* reference;  // {out} -> {ref}, raw little-endian
};

std::string subst(std::string text, const std::string& key, const std::string& value) {
  // Each pass replaces one occurrence and searches again from the start until the key no longer
  // appears.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, key.size(), value);
  return text;
}

// The reference decodes come from each format's own decoder where one exists, and from ffmpeg for
// TTA and Monkey's Audio.
const LosslessCase kLossless[] = {
    {"wv16", "wavpack", ".wv", 44100, 2, 16, "wavpack -q -y {in} -o {out}", "wvunpack -q -y --raw {out} -o {ref}"},
    {"wv24_96k", "wavpack", ".wv", 96000, 2, 24, "wavpack -q -y -hh {in} -o {out}",
     "wvunpack -q -y --raw {out} -o {ref}"},
    {"wv24_6ch", "wavpack", ".wv", 48000, 6, 24, "wavpack -q -y {in} -o {out}", "wvunpack -q -y --raw {out} -o {ref}"},
    {"ogg_flac16", "flac", ".oga", 44100, 2, 16, "flac -s -f --ogg -o {out} {in}",
     "flac -s -d -f --ogg --force-raw-format --endian=little --sign=signed -o {ref} {out}"},
    {"ogg_flac24_mono", "flac", ".ogg", 48000, 1, 24, "flac -s -f --ogg -o {out} {in}",
     "flac -s -d -f --ogg --force-raw-format --endian=little --sign=signed -o {ref} {out}"},
    {"tta16", "ffmpeg", ".tta", 44100, 2, 16, "ffmpeg -v error -y -i {in} -c:a tta {out}",
     "ffmpeg -v error -y -i {out} -f s16le {ref}"},
    {"tta24", "ffmpeg", ".tta", 88200, 2, 24, "ffmpeg -v error -y -i {in} -c:a tta {out}",
     "ffmpeg -v error -y -i {out} -f s24le {ref}"},
    // No Monkey's Audio encoder is packaged; the case runs where one is installed.
    {"ape16", "mac", ".ape", 44100, 2, 16, "mac {in} {out} -c2000", "ffmpeg -v error -y -i {out} -f s16le {ref}"},
};

TEST_F(AvSourceTest, LosslessFormatsAreBitExactStreamingAndRam) {
  ASSERT_TRUE(module.loaded());
  for (const LosslessCase& c : kLossless) {
    SCOPED_TRACE(c.name);
    if (!have(c.tool)) {
      std::printf("skipped %s: %s is not installed\n", c.name, c.tool);
      continue;
    }
    // An odd length, so the last block is a short one.
    const std::string in = source(c.name, c.rate, c.channels, c.bits, "30011s whitenoise vol 0.7");
    const std::string out = dir.file(std::string(c.name) + c.ext);
    const std::string ref = dir.file(std::string(c.name) + ".ref");
    // Placeholders are filled in, then the encoder and the reference decoder run; a missing tool
    // has already skipped the case.
    ASSERT_TRUE(pcmpull::run(subst(subst(c.encode, "{in}", in), "{out}", out)));
    ASSERT_TRUE(pcmpull::run(subst(subst(c.reference, "{out}", out), "{ref}", ref)));
    const Bytes expected = fixtures::readFile(ref);
    // The reference holds frames × channels × bytes per sample, e.g. 30011 × 2 × 2 = 120044 bytes
    // for wv16.
    ASSERT_EQ(expected.size(), 30011u * c.channels * c.bits / 8);
    for (const bool ram : {false, true}) {
      SCOPED_TRACE(ram ? "ram" : "streaming");
      pcmpull::Result r;
      decode(out, ram, r);
      ASSERT_TRUE(r.prepared);
      EXPECT_TRUE(r.finished);
      EXPECT_TRUE(r.events.errors().empty());
      EXPECT_EQ(r.info.formatType, PluginType::Av);
      EXPECT_EQ(r.info.bitsPerSample, c.bits);
      EXPECT_EQ(r.info.sampleRate, static_cast<std::uint32_t>(c.rate));
      EXPECT_EQ(r.info.sampleCount, 30011u);
      if (ram) {
        // The allowed zero tail is 4096 frames measured in the plug-in's reported block alignment.
        EXPECT_TRUE(pcmpull::equalsWithZeroTail(r.pcm, expected, 4096u * r.info.blockAlign));
      } else {
        EXPECT_TRUE(r.pcm == expected) << r.pcm.size() << " vs " << expected.size();
      }
    }
  }
}

TEST_F(AvSourceTest, StartPositionLandsOnTheExactSample) {
  if (!have("wavpack")) GTEST_SKIP() << "wavpack is not installed";
  // 10400 mono samples at 8000 Hz are 1.3 s, written with blocks of 4000 samples.
  const std::string in = source("seek", 8000, 1, 16, "10400s whitenoise");
  const std::string path = dir.file("seek.wv");
  // Blocks of 0.5 s: the target falls inside one.
  ASSERT_TRUE(pcmpull::run("wavpack -q -y --blocksize=4000 " + in + " -o " + path));
  ASSERT_TRUE(pcmpull::run("wvunpack -q -y --raw " + path + " -o " + path + ".raw"));
  const Bytes all = fixtures::readFile(path + ".raw");
  // 0.37 of the 20800 bytes is byte 7696, kept on a 2-byte sample boundary, i.e. sample 3848. That
  // is inside the first 4000-sample block, so the decoder must skip within a block rather than
  // restart at its head.
  const std::size_t from = static_cast<std::size_t>(static_cast<double>(all.size()) * 0.37) / 2 * 2;
  const Bytes tail(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  for (const bool ram : {false, true}) {
    SCOPED_TRACE(ram ? "ram" : "streaming");
    pcmpull::Result r;
    decode(path, ram, r, 0.37);
    // Unlike the ALAC packet restart, output here must begin exactly at the target sample.
    EXPECT_TRUE(ram ? pcmpull::equalsWithZeroTail(r.pcm, tail, 4096 * 2) : r.pcm == tail) << r.pcm.size();
  }
}

// `rate` is the rate the plug-in must report. `ffmpegKeepsPadding` marks where ffmpeg's reference
// runs longer than the plug-in's output.
struct LossyCase {
  const char* name;
  const char* tool;
  const char* ext;
  const char* encode;
  unsigned rate;            // delivered rate
  bool ffmpegKeepsPadding;  // ffmpeg's decode runs past the edit list's end
};

// Each entry is skipped when its `tool` is not installed.
const LossyCase kLossy[] = {
    {"aac_m4a", "ffmpeg", ".m4a", "ffmpeg -v error -y -i {in} -c:a aac -b:a 160k {out}", 44100, true},
    {"aac_adts", "ffmpeg", ".aac", "ffmpeg -v error -y -i {in} -c:a aac {out}", 44100, false},
    {"opus", "opusenc", ".opus", "opusenc --quiet {in} {out}", 48000, false},
    {"vorbis", "oggenc", ".ogg", "oggenc -Q -o {out} {in}", 44100, false},
    {"wma", "ffmpeg", ".wma", "ffmpeg -v error -y -i {in} -c:a wmav2 {out}", 44100, false},
    // No Musepack encoder is packaged; the case runs where one is installed.
    {"musepack", "mpcenc", ".mpc", "mpcenc --silent {in} {out}", 44100, false},
};

// Lossy streams must equal ffmpeg's own float decode turned into integers by
// the documented rule, with no tolerance: both run the same libavcodec decoder.
TEST_F(AvSourceTest, LossyFormatsEqualTheReferenceFloatDecodeByTheRoundingRule) {
  ASSERT_TRUE(module.loaded());
  // One 1.3 s stereo sweep at 44100 Hz feeds every lossy encoder.
  const std::string in = source("lossy", 44100, 2, 16, "1.3 sine 100-6000 vol 0.9");
  for (const LossyCase& c : kLossy) {
    SCOPED_TRACE(c.name);
    if (!have(c.tool)) {
      std::printf("skipped %s: %s is not installed\n", c.name, c.tool);
      continue;
    }
    const std::string out = dir.file(std::string(c.name) + c.ext);
    ASSERT_TRUE(pcmpull::run(subst(subst(c.encode, "{in}", in), "{out}", out)));
    // ffmpeg decodes to 32-bit float, and floatsTo24 turns that into the integers the plug-in must
    // produce.
    ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + out + " -f f32le " + out + ".f32"));
    Bytes expected = floatsTo24(fixtures::readFile(out + ".f32"));
    for (const bool ram : {false, true}) {
      SCOPED_TRACE(ram ? "ram" : "streaming");
      pcmpull::Result r;
      decode(out, ram, r);
      ASSERT_TRUE(r.prepared);
      EXPECT_TRUE(r.finished);
      EXPECT_TRUE(r.events.errors().empty());
      EXPECT_EQ(r.info.bitsPerSample, 24);
      EXPECT_EQ(r.info.sampleRate, c.rate);
      Bytes want = expected;
      if (c.ffmpegKeepsPadding) {
        // For these files the reference must be longer than the plug-in's output; it is cut to
        // sampleCount × 6 bytes (stereo, 24 bits) before comparing.
        ASSERT_LT(r.info.sampleCount * 6u, want.size());
        want.resize(r.info.sampleCount * 6u);
      }
      if (ram) {
        // RAM delivery may add up to 4096 stereo 24-bit frames of zeros, which is 4096 × 6 bytes.
        EXPECT_TRUE(pcmpull::equalsWithZeroTail(r.pcm, want, 4096u * 6u)) << r.pcm.size() << " vs " << want.size();
      } else {
        EXPECT_TRUE(r.pcm == want) << r.pcm.size() << " vs " << want.size();
      }
    }
  }
}

// One signal cut at odd places into a 12-track AAC album: played back to
// back through the decoder host, each track lasts exactly its part of the
// source, counted in the track's own timescale (the edit list's duration is
// in milliseconds), with the encoder's priming gone, so every join lines up
// with the original and no frame is added or lost.
TEST_F(AvSourceTest, AacTracksJoinWithoutPrimingOrPadding) {
  // 150000 mono samples at 44100 Hz, about 3.4 s, cut below into 12 parts.
  const std::string in = source("whole", 44100, 1, 16, "150000s sine 2000-5000 vol 0.5");
  // The 13 boundaries split the signal into 12 tracks of roughly 12500 samples, none a whole
  // number of AAC frames.
  const std::size_t cuts[] = {0,     12011,  24503,  37021,  49999,  62507, 75013,
                              87541, 100003, 112519, 125027, 137533, 150000};
  constexpr int kTracks = 12;
  std::vector<std::uint32_t> lengths;
  std::string files;
  int coarse = 0;
  for (int i = 0; i < kTracks; ++i) {
    const std::string part = dir.file("part" + std::to_string(i));
    ASSERT_TRUE(pcmpull::run("sox " + in + " " + part + ".wav trim " + std::to_string(cuts[i]) + "s " +
                             std::to_string(cuts[i + 1] - cuts[i]) + "s"));
    ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + part + ".wav -c:a aac -b:a 128k " + part + ".m4a"));
    // The edit's duration as libavformat gives it: whole milliseconds, so
    // mostly not the part's length.
    const std::uint32_t edit = fieldOf(
        capture("ffprobe -v error -show_entries stream=duration_ts -of default=nw=1 " + part + ".m4a"), "duration_ts");
    // Each track's expected length is its exact slice of the source, whatever its edit list says.
    const auto length = static_cast<std::uint32_t>(cuts[i + 1] - cuts[i]);
    if (edit != length) ++coarse;
    lengths.push_back(length);
    files += " " + part + ".m4a";
  }
  // More than 6 of the 12 edits must differ from the true length; otherwise the album does not
  // test timescale handling.
  EXPECT_GT(coarse, kTracks / 2) << "the edits happen to be exact: this album shows nothing";
  bool ok = false;
  const std::string raw = dir.file("joined.raw");
  // The probe's host mode plays the files in order and writes everything delivered into one raw
  // file; any "error=" in its log fails the test.
  const std::string log = capture(probe() + " host" + files + " -o " + raw, &ok);
  ASSERT_TRUE(ok) << log;
  EXPECT_EQ(log.find("error="), std::string::npos) << log;
  const Bytes joined = fixtures::readFile(raw);
  // The source is converted to s24le, so both sides are compared as signed 24-bit samples.
  const Bytes original = [&] {
    EXPECT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + in + " -f s24le " + in + ".s24"));
    return fixtures::readFile(in + ".s24");
  }();
  // Streaming delivery starts with the host's half second of intro silence and
  // ends with the last block's zero fill.
  const std::size_t intro = 22050;
  const std::size_t total = cuts[kTracks];
  ASSERT_GE(joined.size(), (intro + total) * 3);
  // Beyond the intro and the 150000 source samples, at most 4096 mono frames of 3 bytes each may
  // follow.
  EXPECT_LT(joined.size() - (intro + total) * 3, 4096u * 3);
  std::size_t at = intro;
  for (int i = 0; i < kTracks; ++i) {
    SCOPED_TRACE(i);
    // The track's own output against the original shifted by `lag`; the
    // first and last 1100 samples stay out so every lag compares the same span.
    auto snr = [&](std::ptrdiff_t lag) {
      double signal = 0;
      double noise = 0;
      // Skipping 1100 samples at each end keeps every lag inside the track for lags up to 1024.
      for (std::size_t k = 1100; k + 1100 < lengths[i]; ++k) {
        const double want =
            sample24(original, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cuts[i] + k) + lag));
        const double got = sample24(joined, at + k);
        signal += want * want;
        noise += (got - want) * (got - want);
      }
      // The signal-to-noise ratio in decibels: 10 · log10 of signal energy over error energy.
      return 10 * std::log10(signal / noise);
    };
    // Codec noise leaves well over 15 dB; a lag of one sample at these
    // frequencies already falls far below, and the priming (1024) to nothing.
    const double aligned = snr(0);
    EXPECT_GT(aligned, 15.0);
    // Every shifted comparison must score at least 6 dB below the aligned one, so the track is
    // placed exactly.
    for (const std::ptrdiff_t lag : {-1024, -2, -1, 1, 2, 1024}) EXPECT_GT(aligned, snr(lag) + 6.0) << lag;
    // Each track's start advances by its exact length, so a frame gained or lost in any track
    // shifts every later one.
    at += lengths[i];
  }
  // Only zero fill may follow the last track.
  for (std::size_t k = at * 3; k < joined.size(); ++k) ASSERT_EQ(joined[k], 0) << k;
}

TEST_F(AvSourceTest, WithoutTrimmingEverythingTheDecoderMakesComesOut) {
  const std::string in = source("trim", 44100, 2, 16, "20011s sine 300-900");
  struct Case {
    const char* name;
    const char* encode;
    const char* reference;
  } const cases[] = {
      {"notrim.m4a", "ffmpeg -v error -y -i {in} -c:a aac {out}",
       "ffmpeg -v error -y -ignore_editlist 1 -flags2 +skip_manual -i {out} -f f32le {ref}"},
      {"notrim.opus", "opusenc --quiet {in} {out}", "ffmpeg -v error -y -flags2 +skip_manual -i {out} -f f32le {ref}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Opus case is skipped when opusenc is missing.
    if (std::strstr(c.name, "opus") != nullptr && !have("opusenc")) continue;
    const std::string out = dir.file(c.name);
    ASSERT_TRUE(pcmpull::run(subst(subst(c.encode, "{in}", in), "{out}", out)));
    ASSERT_TRUE(pcmpull::run(subst(subst(c.reference, "{out}", out), "{ref}", out + ".f32")));
    const Bytes expected = floatsTo24(fixtures::readFile(out + ".f32"));
    // The trimmed pass runs first, so its byte count is known when the untrimmed pass is checked.
    std::size_t trimmed = 0;
    for (const bool trim : {true, false}) {
      AvStream stream;
      ASSERT_EQ(stream.open(out, trim, false), AvStream::Status::Ok);
      Bytes all;
      while (!stream.atEnd()) {
        ASSERT_TRUE(stream.decodeNext());
        all.insert(all.end(), stream.pcm().begin(), stream.pcm().end());
        // Clearing the buffer after copying keeps each decodeNext's samples from being collected
        // twice.
        stream.pcm().clear();
      }
      if (trim) {
        trimmed = all.size();
      } else {
        // Priming (1024 for AAC, the pre-skip for Opus) and padding come back.
        EXPECT_GE(all.size(), trimmed + 300u * 6u);
        EXPECT_TRUE(all == expected) << all.size() << " vs " << expected.size();
      }
    }
  }
}

// With no edit list, the iTunSMPB tag's priming and length delimit the track.
TEST_F(AvSourceTest, ItunesGaplessTagStandsInForAMissingEditList) {
  const std::string in = source("smpb", 44100, 2, 16, "30011s sine 200-2000");
  const std::string path = dir.file("smpb.m4a");
  // Priming 0x400 = 1024 frames, length 0x753B = 30011 frames.
  ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + in +
                           " -c:a aac -use_editlist 0 -movflags use_metadata_tags "
                           "-metadata 'iTunSMPB= 00000000 00000400 000001C5 000000000000753B' " +
                           path));
  // ffmpeg's decode of the file still includes the priming.
  ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + path + " -f f32le " + path + ".f32"));
  const Bytes all = floatsTo24(fixtures::readFile(path + ".f32"));
  ASSERT_GE(all.size(), (1024u + 30011u) * 6u);
  // The expected audio skips 1024 frames × 6 bytes and keeps exactly 30011 frames.
  const Bytes expected(all.begin() + 1024 * 6, all.begin() + (1024 + 30011) * 6);
  pcmpull::Result r;
  decode(path, false, r);
  ASSERT_TRUE(r.prepared);
  EXPECT_EQ(r.info.sampleCount, 30011u);
  EXPECT_TRUE(r.pcm == expected) << r.pcm.size() << " vs " << expected.size();
}

TEST_F(AvSourceTest, M4aGoesToAlacOrToTheGeneralDecoderByItsCodec) {
  const std::string in = source("m4a", 44100, 2, 16, "0.3 sine 440");
  const std::string alac = dir.file("alac.m4a");
  const std::string aac = dir.file("aac.m4a");
  ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + in + " -c:a alac " + alac));
  ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + in + " -c:a aac " + aac));
  bool ok = false;
  // The probe's "info" output prints "formatType=<number>", which fieldOf reads.
  const std::string alacInfo = capture(probe() + " info " + alac, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(fieldOf(alacInfo, "formatType"), static_cast<std::uint32_t>(PluginType::Alac));
  const std::string aacInfo = capture(probe() + " info " + aac, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(fieldOf(aacInfo, "formatType"), static_cast<std::uint32_t>(PluginType::Av));
  EXPECT_EQ(aacInfo.find("error="), std::string::npos) << aacInfo;
  // Through the decoder host: the ALAC plug-in's refusal of the AAC file is no error.
  const std::string log = capture(probe() + " host " + alac + " " + aac + " " + alac + " -o " + dir.file("h.raw"), &ok);
  EXPECT_TRUE(ok) << log;
  EXPECT_EQ(log.find("error="), std::string::npos) << log;
  // The format changes between ALAC (16-bit) and AAC (24-bit), so each track starts anew; all three end.
  std::size_t finished = 0;
  // Counts every "TrackFinished" in the log; all three tracks must report one.
  for (auto at = log.find("TrackFinished"); at != std::string::npos; at = log.find("TrackFinished", at + 1)) {
    ++finished;
  }
  EXPECT_EQ(finished, 3u) << log;
}

TEST_F(AvSourceTest, TagsFillEveryFieldAndJoinRepeatedValues) {
  const std::string in = source("tags", 48000, 1, 16, "0.2 sine 500");
  struct Case {
    const char* name;
    const char* tool;
    const char* encode;
    const char* artist;
  } const cases[] = {
      {"t.opus", "opusenc",
       "opusenc --quiet --title 'Ein Stück' --artist First --artist Second --album Album --date 1999-04-01 "
       "--genre Jazz --comment ALBUMARTIST=Various --comment TRACKNUMBER=3/12 --comment DISCNUMBER=2 "
       "--comment COMPOSER=Someone {in} {out}",
       "First; Second"},
      {"t.m4a", "ffmpeg",
       "ffmpeg -v error -y -i {in} -c:a aac -metadata 'title=Ein Stück' -metadata artist=First "
       "-metadata album=Album -metadata date=1999-04-01 -metadata genre=Jazz -metadata album_artist=Various "
       "-metadata track=3/12 -metadata disc=2 -metadata composer=Someone {out}",
       "First"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case is skipped when its encoder is not installed.
    if (!have(c.tool)) continue;
    const std::string out = dir.file(c.name);
    ASSERT_TRUE(pcmpull::run(subst(subst(c.encode, "{in}", in), "{out}", out)));
    auto decoder = module.create();
    ASSERT_TRUE(decoder);
    audioTagInfo_t tags;
    ASSERT_TRUE(decoder->loadAudioTagInfo(out.c_str(), tags));
    EXPECT_EQ(tags.title, "Ein Stück");
    EXPECT_EQ(tags.artist, c.artist);
    EXPECT_EQ(tags.album, "Album");
    EXPECT_EQ(tags.albumArtist, "Various");
    EXPECT_EQ(tags.trackNumber, "3/12");
    EXPECT_EQ(tags.discNumber, "2");
    EXPECT_EQ(tags.date, "1999-04-01");
    EXPECT_EQ(tags.genre, "Jazz");
    EXPECT_EQ(tags.composer, "Someone");
  }
}

// libavformat keeps the first of an APE item's values; the plug-in reads the
// tag itself and joins them.
TEST_F(AvSourceTest, ApeTagValuesAreJoined) {
  if (!have("wavpack")) GTEST_SKIP() << "no wavpack";
  const std::string in = source("apetag", 44100, 2, 16, "0.2 sine 500");
  const std::string out = dir.file("t.wv");
  ASSERT_TRUE(pcmpull::run("wavpack -q -y " + in + " -o " + out));
  // APE tag items separate multiple values with a NUL byte.
  const std::string nul(1, '\0');
  Bytes file = fixtures::readFile(out);
  const Bytes ape = fixtures::id3::apeTag({{"Artist", "First" + nul + "Second", 0},
                                           {"Genre", "Jazz" + nul + "Blues" + nul + "Soul", 0},
                                           {"Title", "T", 0}});
  // The APE tag is appended after the WavPack data at the end of the file.
  file.insert(file.end(), ape.begin(), ape.end());
  fixtures::writeFile(out, file);
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  audioTagInfo_t tags;
  ASSERT_TRUE(decoder->loadAudioTagInfo(out.c_str(), tags));
  EXPECT_EQ(tags.artist, "First; Second");
  EXPECT_EQ(tags.genre, "Jazz; Blues; Soul");
  EXPECT_EQ(tags.title, "T");
}

// A tagger writes several values of an MP4 item as several "data" boxes;
// libavformat keeps the first.
TEST_F(AvSourceTest, Mp4ItemValuesAreJoined) {
  const std::string in = source("mp4tag", 44100, 2, 16, "0.2 sine 500");
  const std::string out = dir.file("multi.m4a");
  ASSERT_TRUE(pcmpull::run("ffmpeg -v error -y -i " + in + " -c:a aac -metadata album=Album " + out));
  // mutagen writes two artist values and three genres, which must come back joined with "; ".
  ASSERT_TRUE(
      pcmpull::run("/usr/bin/python3 -c \"import mutagen.mp4 as m, sys; f = m.MP4(sys.argv[1]); "
                   "f['\\xa9ART'] = ['One', 'Two']; f['\\xa9gen'] = ['Jazz', 'Soul', 'Funk']; "
                   "f['aART'] = ['Band']; f.save()\" " +
                   out));
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  audioTagInfo_t tags;
  ASSERT_TRUE(decoder->loadAudioTagInfo(out.c_str(), tags));
  EXPECT_EQ(tags.artist, "One; Two");
  EXPECT_EQ(tags.genre, "Jazz; Soul; Funk");
  EXPECT_EQ(tags.albumArtist, "Band");
  EXPECT_EQ(tags.album, "Album");
}

TEST_F(AvSourceTest, RefusesWhatIsNotAnAudioFile) {
  const std::string text = dir.file("text.ogg");
  // 4000 bytes of 'x' with an .ogg name.
  fixtures::writeFile(text, Bytes(4000, 'x'));
  const std::string film = dir.file("film.mp4");
  // The MPEG-4 file has a video stream as well as an AAC audio stream.
  ASSERT_TRUE(
      pcmpull::run("ffmpeg -v error -y -f lavfi -i testsrc=d=0.2:s=64x48 -f lavfi -i sine=d=0.2 "
                   "-c:v mpeg4 -c:a aac " +
                   film));
  for (const std::string& path : {text, film}) {
    SCOPED_TRACE(path);
    pcmpull::Result r;
    decode(path, false, r);
    EXPECT_FALSE(r.prepared);
    const std::vector<unsigned> errors = r.events.errors();
    ASSERT_FALSE(errors.empty());
    // Both files must be refused, with the Av source's NotAudio code as the first error.
    EXPECT_EQ(errors.front(), makeErrorCode(ErrorSource::Av, AvErrors::NotAudio));
  }
}

TEST_F(AvSourceTest, Identity) {
  auto decoder = module.create();
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->getPluginType(), PluginType::Av);
  _tagPluginVersionInfo v{};
  decoder->getVersionInfo(v);
  EXPECT_NE(std::string(v.extensions).find("opus"), std::string::npos);
  // The extension check accepts these in any letter case and rejects formats that other plug-ins
  // handle.
  for (const char* ext : {".M4A", ".opus", ".Ogg", ".oga", ".wv", ".ape", ".tta", ".mpc", ".wma", ".aac"}) {
    EXPECT_TRUE(decoder->checkExt(ext)) << ext;
  }
  for (const char* ext : {".flac", ".wav", ".mp3", ".dsf", ".txt"}) EXPECT_FALSE(decoder->checkExt(ext)) << ext;
}

}  // namespace
