// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-probe against ffmpeg's decode of real files made by sox and ffmpeg:
// byte for byte, streaming and from memory, from the start and from halfway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "fixtures/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using probetest::binDir;
using probetest::capture;
using probetest::haveTool;
using probetest::run;

// Splits each line at its first '=', so values may contain '='; lines without one are ignored and
// a repeated key keeps its last value.
std::map<std::string, std::string> keyValues(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

struct Source {
  const char* name;  // file name; the extension picks the plug-in
  const char* make;  // shell command writing $OUT (and may use $TMP)
  int nativeBits;    // width of a default decode, compared with ffmpeg's pcm_s<bits>le
};

// Short files: the suite runs several times in CI on two cores.
const std::vector<Source>& sources() {
  // Built once on first use; the 8-bit sources give 32 as their native width, so their default
  // decode is compared with a 32-bit reference, and names starting with ext_ are checked for the
  // extensible format tag.
  static const std::vector<Source> all = {
      {"s16_2ch_44k.wav", "sox -n -r 44100 -b 16 -c 2 $OUT synth 0.2 sine 440 sine 660", 16},
      {"s24_1ch_48k.wav", "sox -n -r 48000 -b 24 -c 1 $OUT synth 0.2 sine 1000", 24},
      {"s32_2ch_96k.wav", "sox -n -r 96000 -b 32 -c 2 $OUT synth 0.1 sine 300 sine 5000", 32},
      {"s16_4ch_88k.wav", "sox -n -r 88200 -b 16 -c 4 $OUT synth 0.1 sine 100 sine 200 sine 300 sine 400", 16},
      {"s24_5ch_384k.wav",
       "sox -n -r 384000 -b 24 -c 5 $OUT synth 0.05 sine 1000 sine 2000 sine 3000 sine 4000 sine 5000", 24},
      {"f32_2ch_192k.wav",
       "sox -n -r 192000 -b 24 -c 2 $TMP.wav synth 0.1 sine 700 sine 900 && sox $TMP.wav -e floating-point -b 32 $OUT",
       32},
      {"ext_s24_6ch_48k.wav",
       "sox -n -r 48000 -b 24 -c 6 $TMP.wav synth 0.1 sine 100 sine 200 sine 300 sine 400 sine 500 sine 600 && "
       "ffmpeg -v error -y -i $TMP.wav -c:a pcm_s24le $OUT",
       24},
      {"ext_f32_6ch_96k.wav",
       "sox -n -r 96000 -b 24 -c 6 $TMP.wav synth 0.05 sine 100 sine 200 sine 300 sine 400 sine 500 sine 600 && "
       "ffmpeg -v error -y -i $TMP.wav -c:a pcm_f32le $OUT",
       32},
      {"u8_2ch_44k.wav", "sox -n -r 44100 -b 8 -e unsigned -c 2 $OUT synth 0.2 sine 440 sine 660", 32},
      {"s8_1ch_22k.aif", "sox -n -r 22050 -b 8 -c 1 $OUT synth 0.2 sine 300", 32},
      {"none_s24_2ch_48k.aifc", "sox -n -r 48000 -b 24 -c 2 $OUT synth 0.2 sine 440 sine 550", 24},
      {"s16_2ch_44k.aif", "sox -n -r 44100 -b 16 -c 2 $OUT synth 0.2 sine 440 sine 660", 16},
      {"s24_4ch_88k.aiff", "sox -n -r 88200 -b 24 -c 4 $OUT synth 0.1 sine 100 sine 200 sine 300 sine 400", 24},
      {"s32_1ch_176k.aif", "sox -n -r 176400 -b 32 -c 1 $OUT synth 0.1 sine 1000", 32},
      {"s24_2ch_384k.aif", "sox -n -r 384000 -b 24 -c 2 $OUT synth 0.05 sine 1000 sine 3000", 24},
      {"sowt_s16_2ch_48k.aif",
       "sox -n -r 48000 -b 16 -c 2 $TMP.wav synth 0.2 sine 440 sine 550 && "
       "ffmpeg -v error -y -i $TMP.wav -c:a pcm_s16le -f aiff $OUT",
       16},
      {"fl32_3ch_96k.aif",
       "sox -n -r 96000 -b 24 -c 3 $TMP.wav synth 0.1 sine 100 sine 200 sine 300 && "
       "ffmpeg -v error -y -i $TMP.wav -c:a pcm_f32be -f aiff $OUT",
       32},
  };
  return all;
}

class ProbeReferenceTest : public ::testing::TestWithParam<Source> {
 protected:
  // The shared directory is created only when both tools exist; SetUp skips every test when it is
  // missing. Files are named after their source, so parameters do not overwrite each other.
  static void SetUpTestSuite() {
    if (!haveTool("sox") || !haveTool("ffmpeg")) return;
    dir = new fixtures::TempDir();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (dir == nullptr) GTEST_SKIP() << "sox and ffmpeg are needed";
  }

  static std::string probe() { return binDir() + "/quelda-probe"; }

  // Each search resumes after the text just inserted, so a replacement containing the key is not
  // expanded again; $TMP becomes "<name>.src", so "$TMP.wav" names an intermediate next to the
  // output.
  std::string make(const Source& s) {
    const std::string out = dir->file(s.name);
    const std::string tmp = dir->file(std::string(s.name) + ".src");
    std::string command = s.make;
    for (auto [key, value] : {std::pair<std::string, std::string>{"$OUT", out}, {"$TMP", tmp}}) {
      for (auto at = command.find(key); at != std::string::npos; at = command.find(key, at + value.size()))
        command.replace(at, key.size(), value);
    }
    // EXPECT rather than ASSERT so the path is returned and the later checks report the missing
    // file.
    EXPECT_EQ(run(command), 0) << command;
    return out;
  }

  // format is ffmpeg's raw format name, e.g. "s32le", also used with pcm_ as the codec; the
  // reference is written next to the source.
  Bytes reference(const std::string& file, const std::string& format) {
    const std::string out = file + "." + format;
    EXPECT_EQ(run("ffmpeg -v error -y -i '" + file + "' -f " + format + " -acodec pcm_" + format + " '" + out + "'"),
              0);
    return fixtures::readFile(out);
  }

  // exitCode is -1 when the probe did not exit normally, e.g. on a signal; the output file is read
  // whatever the status.
  Bytes decode(const std::string& file, const std::string& options, int& exitCode) {
    const std::string out = file + ".probe";
    const int status = std::system(("'" + probe() + "' decode '" + file + "' -o '" + out + "' " + options).c_str());
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return fixtures::readFile(out);
  }

  static fixtures::TempDir* dir;
};

fixtures::TempDir* ProbeReferenceTest::dir = nullptr;

// Makes gtest print the source name instead of raw bytes when a parameter is shown.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

TEST_P(ProbeReferenceTest, DecodeMatchesFfmpegByteForByte) {
  const Source& s = GetParam();
  const std::string file = make(s);
  if (std::string(s.name).starts_with("ext_")) {
    const Bytes bytes = fixtures::readFile(file);
    ASSERT_GT(bytes.size(), 22u);
    // In the canonical layout the fmt chunk's format tag sits at byte 20, after the 12-byte RIFF
    // header and the 8-byte chunk header.
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 0xFFFE) << "not WAVE_FORMAT_EXTENSIBLE";
  }
  // dataSize, blockAlign and channels fix where a halfway start must land; formatType "1" marks a
  // WAVE file, whose streaming start rule differs.
  const auto info = keyValues(capture("'" + probe() + "' info '" + file + "'"));
  ASSERT_EQ(info.count("dataSize"), 1u) << "quelda-probe info failed";
  const std::uint64_t dataSize = std::stoull(info.at("dataSize"));
  const std::uint64_t blockAlign = std::stoull(info.at("blockAlign"));
  const std::uint64_t channels = std::stoull(info.at("channels"));
  const bool isWave = info.at("formatType") == "1";
  ASSERT_GT(blockAlign, 0u);

  const Bytes ref32 = reference(file, "s32le");
  ASSERT_FALSE(ref32.empty());
  // Each frame of the 32-bit reference takes 4 bytes per channel.
  const std::uint64_t frameBytes32 = 4 * channels;

  // Each decode runs once streaming and once with --ram.
  for (bool ram : {false, true}) {
    const std::string mode = ram ? " --ram" : "";
    int code = -1;
    EXPECT_TRUE(decode(file, "--bits 32" + mode, code) == ref32) << s.name << mode;
    EXPECT_EQ(code, 0);

    // Halfway: the plug-ins start on whole frames when streaming a WAVE file,
    // on channels x frames otherwise.
    const std::uint64_t unit = isWave && !ram ? blockAlign : blockAlign * channels;
    // E.g. a dataSize of 35280 (8820 stereo 16-bit frames) halves to 17640, a multiple of both 4
    // and 8, so the decode starts at frame 4410.
    const std::uint64_t startByte = static_cast<std::uint64_t>(static_cast<double>(dataSize) * 0.5) / unit * unit;
    const std::uint64_t startFrame = startByte / blockAlign;
    // The expected tail is the reference from that frame on, so both the start point and every
    // later byte are checked.
    const Bytes tail(ref32.begin() + static_cast<long>(startFrame * frameBytes32), ref32.end());
    EXPECT_TRUE(decode(file, "--bits 32 --start 0.5" + mode, code) == tail) << s.name << mode << " from halfway";
    EXPECT_EQ(code, 0);
  }

  const std::string nativeFormat = "s" + std::to_string(s.nativeBits) + "le";
  int code = -1;
  // The default width goes through a 1000-frame block and must equal ffmpeg's output at the
  // source's native width.
  EXPECT_TRUE(decode(file, "--block 1000", code) == reference(file, nativeFormat)) << s.name << " at its own width";
  EXPECT_EQ(code, 0);
}

// sox as a second reference for unsigned 8-bit: its signed 16-bit reading
// is the flipped byte on top of a zero byte.
TEST_F(ProbeReferenceTest, UnsignedEightBitMatchesSox) {
  // 0.3 s at 8 kHz is 2400 samples, 4800 bytes once read as 16-bit.
  const std::string file = make({"u8_mono_8k.wav", "sox -n -r 8000 -b 8 -e unsigned -c 1 $OUT synth 0.3 sine 200", 16});
  const std::string raw = file + ".sox";
  ASSERT_EQ(run("sox '" + file + "' -t raw -e signed -b 16 -L '" + raw + "'"), 0);
  const Bytes expected = fixtures::readFile(raw);
  ASSERT_EQ(expected.size(), 2400u * 2);
  for (bool ram : {false, true}) {
    int code = -1;
    EXPECT_TRUE(decode(file, std::string("--bits 16") + (ram ? " --ram" : ""), code) == expected) << "ram " << ram;
    EXPECT_EQ(code, 0);
  }
}

// gtest names allow only letters, digits and '_', so e.g. "s16_2ch_44k.wav" becomes
// "s16_2ch_44k_wav".
INSTANTIATE_TEST_SUITE_P(RealFiles, ProbeReferenceTest, ::testing::ValuesIn(sources()), [](const auto& p) {
  std::string name = p.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// Each test gets a fresh temporary directory.
class ProbeCommandTest : public ::testing::Test {
 protected:
  static std::string probe() { return binDir() + "/quelda-probe"; }
  fixtures::TempDir dir;
};

TEST_F(ProbeCommandTest, InfoPrintsEveryFieldAndTheTags) {
  // A 16-bit stereo WAVE with an INFO title, written byte for byte.
  const Bytes file = {'R', 'I', 'F', 'F', 58,  0,    0,    0,   'W', 'A',  'V',  'E', 'f', 'm', 't', ' ', 16, 0,   0,
                      0,   1,   0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,   0,   16,  0,  'L', 'I',
                      'S', 'T', 14,  0,   0,   0,    'I',  'N', 'F', 'O',  'I',  'N', 'A', 'M', 2,   0,   0,  0,   'T',
                      0,   'd', 'a', 't', 'a', 8,    0,    0,   0,   1,    2,    3,   4,   5,   6,   7,   8};
  fixtures::writeFile(dir.file("a.wav"), file);
  // The appended "exit=<status>" line is parsed with the probe's own key=value lines.
  const std::string out = capture("'" + probe() + "' info '" + dir.file("a.wav") + "'; echo exit=$?");
  const auto kv = keyValues(out);
  const std::map<std::string, std::string> expected = {{"formatType", "1"},
                                                       {"channels", "2"},
                                                       {"sampleCount", "0"},
                                                       {"sampleRate", "44100"},
                                                       {"bitsPerSample", "16"},
                                                       {"blockAlign", "4"},
                                                       {"bitRate", "0"},
                                                       {"bytesPerSecond", "176400"},
                                                       {"frameRatio", "1"},
                                                       {"isFloat", "false"},
                                                       {"dataOffset", "66"},
                                                       {"dataSize", "8"},
                                                       {"title", "T"},
                                                       {"artist", ""},
                                                       {"album", ""},
                                                       {"albumArtist", ""},
                                                       {"exit", "0"}};
  // The presence check comes first so at() cannot throw on a missing key.
  for (const auto& [key, value] : expected) {
    ASSERT_EQ(kv.count(key), 1u) << key << "\n" << out;
    EXPECT_EQ(kv.at(key), value) << key;
  }
  // Only its presence is checked.
  EXPECT_EQ(kv.count("duration"), 1u);
}

// Both info and decode must print the error code and exit with 1.
TEST_F(ProbeCommandTest, ErrorsArePrintedAndFailureExitsOne) {
  const Bytes file = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  fixtures::writeFile(dir.file("b.wav"), file);
  const std::string info = capture("'" + probe() + "' info '" + dir.file("b.wav") + "'; echo exit=$?");
  EXPECT_NE(info.find("error=0x80030300\n"), std::string::npos) << info;
  EXPECT_NE(info.find("exit=1"), std::string::npos) << info;
  const std::string decode =
      capture("'" + probe() + "' decode '" + dir.file("b.wav") + "' -o '" + dir.file("o") + "'; echo exit=$?");
  EXPECT_NE(decode.find("error=0x80030300\n"), std::string::npos) << decode;
  EXPECT_NE(decode.find("exit=1"), std::string::npos) << decode;
}

// Each of these must fail: unknown extension, decode without -o, an unsupported --bits value, an
// unknown --dsd mode and an unknown command.
TEST_F(ProbeCommandTest, UnknownExtensionAndBadArgumentsFail) {
  fixtures::writeFile(dir.file("c.xyz"), {1, 2, 3});
  EXPECT_NE(run("'" + probe() + "' info '" + dir.file("c.xyz") + "'"), 0);
  EXPECT_NE(run("'" + probe() + "' decode '" + dir.file("c.xyz") + "'"), 0);  // no -o
  EXPECT_NE(run("'" + probe() + "' decode x.wav -o y --bits 20"), 0);
  EXPECT_NE(run("'" + probe() + "' decode x.wav -o y --dsd maybe"), 0);
  EXPECT_NE(run("'" + probe() + "' frobnicate x.wav"), 0);
}

}  // namespace
