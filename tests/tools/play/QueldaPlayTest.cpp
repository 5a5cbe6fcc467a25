// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-play as a user runs it: the real logic, engine, plug-ins and the
// virtual device, with captures checked against reference decodes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "engine/CaptureFile.h"
#include "fixtures/TempDir.h"
#include "fixtures/cd/CdImageWriter.h"
#include "fixtures/dsd/DsdFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PlayRun {
  int status = -1;
  std::string output;
};

class QueldaPlayTest : public ::testing::Test {
 protected:
  // Runs quelda-play with a config home of the test's own.
  PlayRun play(const std::string& arguments, const std::string& environment = {}) {
    const std::string command = environment + " XDG_CONFIG_HOME='" + dir.file("config") + "' XDG_CONFIG_DIRS='" +
                                dir.file("none") + "' '" + std::string(std::getenv("QUELDA_BIN_DIR")) +
                                "/quelda-play' " + arguments + " 2>&1";
    PlayRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  // Preloads one of the hook libraries into quelda-play. A sanitizer runtime
  // then no longer comes first in the library list, which it can live with.
  static std::string withHooks(const std::string& library) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS='" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0' LD_PRELOAD='" +
           library + "'";
  }
  bool shell(const std::string& command) {
    return std::system(("set -e; ( " + command + " ) >/dev/null 2>&1").c_str()) == 0;
  }
  std::string q(const std::string& name) const { return "'" + dir.file(name) + "'"; }

  fixtures::TempDir dir;
};

// 16-bit little-endian samples as the 32-bit device container holds them.
Bytes widened(const Bytes& data, int bytesPerSample) {
  Bytes out;
  for (std::size_t i = 0; i + static_cast<std::size_t>(bytesPerSample) <= data.size();
       i += static_cast<std::size_t>(bytesPerSample)) {
    for (int pad = bytesPerSample; pad < 4; ++pad) out.push_back(0);
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i) + bytesPerSample);
  }
  return out;
}

// The samples of a plain 16-bit WAVE file: everything after the "data" header.
Bytes wavData(const std::string& path) {
  const Bytes file = fixtures::readFile(path);
  const std::string id = "data";
  const auto at = std::search(file.begin(), file.end(), id.begin(), id.end());
  return at == file.end() ? Bytes() : Bytes(at + 8, file.end());
}

// The capture is the intro blank, then exactly the audio, then only silence.
void expectRun(const enginetest::Capture& c, std::size_t blankBytes, const Bytes& audio, std::uint8_t fill) {
  SCOPED_TRACE(c.path);
  ASSERT_GE(c.data.size(), blankBytes + audio.size());
  const auto at = c.data.begin() + static_cast<long>(blankBytes);
  EXPECT_TRUE(std::all_of(c.data.begin(), at, [&](std::uint8_t b) { return b == fill; }));
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), at));
  const auto tail =
      std::find_if(at + static_cast<long>(audio.size()), c.data.end(), [&](std::uint8_t b) { return b != fill; });
  EXPECT_EQ(tail - at, static_cast<long>(c.data.end() - at)) << "audio of " << audio.size() << " bytes";
}

TEST_F(QueldaPlayTest, MixedPlaylistGivesOneBitExactCapturePerFormatRun) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.5 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("b.wav") + " synth 0.3 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("sox -R -n -r 96000 -b 24 -c 2 " + q("c.wav") + " synth 0.2 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("flac -s -f -o " + q("c.flac") + " " + q("c.wav")));
  ASSERT_TRUE(
      shell("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " + q("c.raw") + " " + q("c.flac")));
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("m.wav") + " synth 0.3 whitenoise vol 0.3"));
  ASSERT_TRUE(shell("lame --quiet -b 128 " + q("m.wav") + " " + q("e.mp3")));
  ASSERT_TRUE(shell("mpg123 -q -s " + q("e.mp3") + " > " + q("e.raw")));
  fixtures::dsd::DsfOptions options;
  options.seed = 5;
  const auto dsf = fixtures::dsd::dsf(options);
  fixtures::writeFile(dir.file("d.dsf"), dsf.file);

  const std::string capture = dir.file("captures");
  const PlayRun run = play("--capture " + q("captures") + " --dsd native " + q("a.wav") + " " + q("b.wav") + " " +
                           q("c.flac") + " " + q("d.dsf") + " " + q("e.mp3"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("state started 1"), std::string::npos) << run.output;  // the gapless join
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;

  const auto files = enginetest::captures(capture);
  ASSERT_EQ(files.size(), 4u) << run.output;
  Bytes joined = widened(wavData(dir.file("a.wav")), 2);
  const Bytes b = widened(wavData(dir.file("b.wav")), 2);
  joined.insert(joined.end(), b.begin(), b.end());
  expectRun(enginetest::readCapture(files[0]), 22050 * 8, joined, 0);
  const auto flac = enginetest::readCapture(files[1]);
  EXPECT_EQ(flac.rate, 96000u);
  expectRun(flac, 48000 * 8, widened(fixtures::readFile(dir.file("c.raw")), 3), 0);
  const auto dsd = enginetest::readCapture(files[2]);
  ASSERT_TRUE(dsd.dsd);
  expectRun(dsd, 88200 * 2, dsf.stream, 0x69);
  expectRun(enginetest::readCapture(files[3]), 22050 * 8, widened(fixtures::readFile(dir.file("e.raw")), 2), 0);
}

// Offline renders are exact: on the fast clock the device waits for a
// successor still being prepared instead of playing silence or ending early.
TEST_F(QueldaPlayTest, FastClockRendersEveryPlaylistExactly) {
  std::vector<std::string> three;
  std::vector<std::string> threeFlac;
  const char* lengths[] = {"0.7", "0.33", "0.41"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "t" + std::to_string(i);
    ASSERT_TRUE(
        shell("sox -R -n -r 44100 -b 16 -c 2 " + q(name + ".wav") + " synth " + lengths[i] + " whitenoise vol 0.5"));
    ASSERT_TRUE(shell("flac -s -f -o " + q(name + ".flac") + " " + q(name + ".wav")));
    three.push_back(name);
    threeFlac.push_back(name);
  }
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "s" + std::to_string(i);
    ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q(name + ".wav") + " synth 0.05 sine " +
                      std::to_string(300 + 100 * i) + " vol 0.5"));
    ten.push_back(name);
  }
  struct Case {
    std::vector<std::string> names;
    std::string extension;
    int runs;
  };
  const Case cases[] = {{three, ".wav", 20}, {threeFlac, ".flac", 20}, {ten, ".wav", 5}};
  for (const Case& c : cases) {
    std::string arguments;
    Bytes expected;
    for (const std::string& name : c.names) {
      arguments += " " + q(name + c.extension);
      const Bytes audio = widened(wavData(dir.file(name + ".wav")), 2);
      expected.insert(expected.end(), audio.begin(), audio.end());
    }
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(c.extension + " x" + std::to_string(c.names.size()) + " run " + std::to_string(run));
      std::filesystem::remove_all(dir.file("captures"));
      const PlayRun result = play("--fast --capture " + q("captures") + arguments);
      ASSERT_EQ(result.status, 0) << result.output;
      const auto files = enginetest::captures(dir.file("captures"));
      ASSERT_EQ(files.size(), 1u) << result.output;
      expectRun(enginetest::readCapture(files[0]), 22050 * 8, expected, 0);
    }
  }
}

// A render needs no device setting, ignores a virtual device the user
// narrowed, and writes one file per device session next to the name given,
// with the samples of the sources and nothing left behind.
TEST_F(QueldaPlayTest, RenderWritesEachSessionExactlyUnderTheNameGiven) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.4 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("b.wav") + " synth 0.3 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("sox -R -n -r 96000 -b 24 -c 2 " + q("c.wav") + " synth 0.2 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("flac -s -f -o " + q("c.flac") + " " + q("c.wav")));
  ASSERT_TRUE(
      shell("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " + q("c.raw") + " " + q("c.flac")));
  fixtures::dsd::DsfOptions options;
  options.seed = 9;
  const auto dsf = fixtures::dsd::dsf(options);
  fixtures::writeFile(dir.file("d.dsf"), dsf.file);
  const std::string narrowed = "[Quelda Virtual Driver]\nrates = 48000\ndsd = no\n";
  ASSERT_TRUE(shell("mkdir -p " + q("config/Orvane Corporation/Quelda")));
  fixtures::writeFile(dir.file("config/Orvane Corporation/Quelda/drivers.ini"), {narrowed.begin(), narrowed.end()});
  ASSERT_TRUE(shell("mkdir " + q("out")));

  const PlayRun run = play("--dsd native --render " + q("out/mix.wav") + " " + q("a.wav") + " " + q("b.wav") + " " +
                           q("c.flac") + " " + q("d.dsf"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* name : {"mix.wav", "mix-2.wav", "mix-3.dff"}) {
    EXPECT_NE(run.output.find(std::string("rendered ") + dir.file("out/") + name + "\n"), std::string::npos)
        << run.output;
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("out"))) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"mix-2.wav", "mix-3.dff", "mix.wav"}));

  Bytes joined = widened(wavData(dir.file("a.wav")), 2);
  const Bytes b = widened(wavData(dir.file("b.wav")), 2);
  joined.insert(joined.end(), b.begin(), b.end());
  expectRun(enginetest::readCapture(dir.file("out/mix.wav")), 22050 * 8, joined, 0);
  const auto flac = enginetest::readCapture(dir.file("out/mix-2.wav"));
  EXPECT_EQ(flac.rate, 96000u);
  expectRun(flac, 48000 * 8, widened(fixtures::readFile(dir.file("c.raw")), 3), 0);
  const auto dsd = enginetest::readCapture(dir.file("out/mix-3.dff"));
  ASSERT_TRUE(dsd.dsd);
  expectRun(dsd, 88200 * 2, dsf.stream, 0x69);
}

// A full disk under a capture is an error while it plays and fails the run;
// the file keeps sizes that agree with what reached it. The disk is a small
// tmpfs in a mount namespace of the test's own.
TEST_F(QueldaPlayTest, AFullDiskFailsTheCaptureAndTheRun) {
  if (!shell("unshare -rm true")) GTEST_SKIP() << "no user and mount namespaces here";
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 1 whitenoise vol 0.5"));
  // What the disk holds is copied out before the mount goes with its namespace.
  const std::string mountAndRun =
      "mount -t tmpfs -o size=128k tmpfs \"$1\" || exit 99; d=$1; shift; \"$@\"; s=$?; cp -a \"$d\"/. " + q("kept") +
      "; exit $s";
  fixtures::writeFile(dir.file("full.sh"), {mountAndRun.begin(), mountAndRun.end()});
  struct Case {
    const char* name;
    std::string arguments;
    std::string named;  // the start of the file the error names
  };
  const Case cases[] = {{"capture", "--fast --capture " + q("disk/c"), "disk/c/capture-0001.wav"},
                        {"render", "--render " + q("disk/r.wav"), "disk/.quelda-render-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.file("disk"));
    std::filesystem::remove_all(dir.file("kept"));
    ASSERT_TRUE(shell("mkdir " + q("disk") + " " + q("kept")));
    const PlayRun run =
        play(c.arguments + " " + q("a.wav"), "unshare -rm sh " + q("full.sh") + " " + q("disk") + " env");
    // The mount goes with its namespace: the output is what is left to check.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write " + dir.file(c.named)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("rendered"), std::string::npos) << run.output;
    // The header's sizes are the bytes on the disk.
    const std::string wav = c.name == std::string("capture") ? "kept/c/capture-0001.wav" : "kept/r.wav";
    const auto bytes = fixtures::readFile(dir.file(wav));
    ASSERT_GT(bytes.size(), 68u) << run.output;
    const auto le32 = [&](std::size_t at) {
      return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
             std::uint32_t{bytes[at + 3]} << 24;
    };
    EXPECT_EQ(le32(4), bytes.size() - 8);
    EXPECT_EQ(le32(64), bytes.size() - 68);
    if (c.name != std::string("capture")) {
      EXPECT_NE(run.output.find(dir.file("disk/r.wav") + " is incomplete: cannot write"), std::string::npos)
          << run.output;
      continue;
    }
    // The record, room for it taken at the start, says how the session ended.
    const auto record = fixtures::readFile(dir.file("kept/c/capture-0001.json"));
    const std::string json(record.begin(), record.end());
    EXPECT_NE(json.find("\"end\": \"write failed\",\n  \"error\": \"cannot write " + dir.file(c.named) +
                        ": No space left on device\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"dataBytes\": " + std::to_string(bytes.size() - 68) + ","), std::string::npos) << json;
  }
}

// A closed terminal (SIGHUP) ends the run as Ctrl+C does: the capture is
// finished with its sizes and its record.
TEST_F(QueldaPlayTest, HangupFinishesTheCapture) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("long.wav") + " synth 20 sine 440 vol 0.5"));
  const std::string wav = dir.file("captures/capture-0001.wav");
  const std::string script = "XDG_CONFIG_HOME=" + q("config") + " XDG_CONFIG_DIRS=" + q("none") + " '" +
                             std::getenv("QUELDA_BIN_DIR") + "/quelda-play' --capture " + q("captures") + " " +
                             q("long.wav") +
                             " >/dev/null 2>&1 & pid=$!\n"
                             "n=0; while [ \"$(stat -c %s '" +
                             wav +
                             "' 2>/dev/null || echo 0)\" -lt 100000 ]; do\n"
                             "  n=$((n+1)); [ $n -lt 400 ] || exit 9; sleep 0.05; done\n"
                             "kill -HUP $pid; wait $pid; echo $? > " +
                             q("status") + "\n";
  fixtures::writeFile(dir.file("hup.sh"), {script.begin(), script.end()});
  ASSERT_TRUE(shell("sh " + q("hup.sh")));
  const Bytes status = fixtures::readFile(dir.file("status"));
  EXPECT_EQ(std::string(status.begin(), status.end()), "130\n");
  const auto capture = enginetest::readCapture(wav);
  EXPECT_GE(capture.data.size(), 100000u - 68);
  EXPECT_EQ(capture.data.size() + 68, std::filesystem::file_size(wav));
  EXPECT_EQ(enginetest::recordField(wav, "dataBytes"), static_cast<double>(capture.data.size()));
  const Bytes record = fixtures::readFile(dir.file("captures/capture-0001.json"));
  const std::string json(record.begin(), record.end());
  EXPECT_EQ(json.rfind("{\n  \"end\": \"stopped\",\n  \"file\"", 0), 0u) << json;
  EXPECT_EQ(json.back(), '\n') << "the room kept for the record is given back";
  EXPECT_EQ(json.find("   "), std::string::npos) << json;
}

// A file cut short while it plays (a copy still being written, a share gone)
// is not a finished track: what it held plays, and the error names the file
// and how much of it is missing.
TEST_F(QueldaPlayTest, AFileCutShortWhilePlayingIsAnErrorSayingHowMuchIsMissing) {
  // 192 kHz 24-bit: the queue reads about 2 s ahead, well before the cut.
  ASSERT_TRUE(shell("sox -R -n -r 192000 -b 24 -c 2 " + q("long.wav") + " synth 12 sine 440 vol 0.5"));
  ASSERT_TRUE(shell("flac -s -f -o " + q("long.flac") + " " + q("long.wav")));
  const std::string capture = dir.file("captures/capture-0001.wav");
  for (const char* name : {"long.wav", "long.flac"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir.file("captures"));
    ASSERT_TRUE(shell("cp " + q(name) + " " + q("cut")));
    const std::string source = dir.file(std::string("cut-") + name);
    std::filesystem::rename(dir.file("cut"), source);
    const auto half = std::filesystem::file_size(source) / 2;
    // Cut once a second of the capture is written.
    const std::string script = "XDG_CONFIG_HOME=" + q("config") + " XDG_CONFIG_DIRS=" + q("none") + " timeout 60 '" +
                               std::getenv("QUELDA_BIN_DIR") + "/quelda-play' --capture " + q("captures") + " '" +
                               source + "' > " + q("out.txt") +
                               " 2>&1 & pid=$!\n"
                               "n=0; while [ \"$(stat -c %s '" +
                               capture +
                               "' 2>/dev/null || echo 0)\" -lt 1536000 ]; do\n"
                               "  n=$((n+1)); [ $n -lt 400 ] || exit 9; sleep 0.05; done\n"
                               "truncate -s " +
                               std::to_string(half) + " '" + source + "'\nwait $pid; echo $? > " + q("status") + "\n";
    fixtures::writeFile(dir.file("cut.sh"), {script.begin(), script.end()});
    ASSERT_TRUE(shell("sh " + q("cut.sh")));
    const Bytes out = fixtures::readFile(dir.file("out.txt"));
    const std::string output(out.begin(), out.end());
    const Bytes status = fixtures::readFile(dir.file("status"));
    EXPECT_EQ(std::string(status.begin(), status.end()), "1\n") << output;
    const auto error = output.find("error 8");
    ASSERT_NE(error, std::string::npos) << output;
    const std::string line = output.substr(error, output.find('\n', error) - error);
    EXPECT_NE(line.find(source), std::string::npos) << line;
    // About six of the twelve seconds are gone.
    const auto said = line.find(" s of audio missing");
    ASSERT_NE(said, std::string::npos) << line;
    const double seconds = std::stod(line.substr(line.rfind(' ', said - 1) + 1));
    EXPECT_NEAR(seconds, 6.0, 0.5) << line;
    // What the file still held was played.
    EXPECT_GT(enginetest::readCapture(capture).data.size(), 192000u * 8 * 5);
  }
}

// A damaged stretch in the middle of a FLAC file: the decoder puts silence in
// its place and plays on, streamed and in RAM. The run says how much was
// replaced, counts nothing as skipped and succeeds.
TEST_F(QueldaPlayTest, ADamagedStretchIsReportedAsReplacedAndTheRunSucceeds) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("src.wav") + " synth 4 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("flac -s -f --blocksize=4096 -o " + q("d.flac") + " " + q("src.wav")));
  Bytes file = fixtures::readFile(dir.file("d.flac"));
  std::fill(file.begin() + static_cast<long>(file.size() / 2), file.begin() + static_cast<long>(file.size() / 2 + 3000),
            std::uint8_t{0x55});
  fixtures::writeFile(dir.file("d.flac"), file);
  const Bytes source = widened(wavData(dir.file("src.wav")), 2);
  for (const char* ram : {"", "--ram 64 "}) {
    SCOPED_TRACE(ram);
    std::filesystem::remove_all(dir.file("captures"));
    const PlayRun run = play(std::string("--fast --capture ") + q("captures") + " " + ram + q("d.flac"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("skipped"), std::string::npos) << run.output;
    const auto said = run.output.find(" s replaced by silence");
    ASSERT_NE(said, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Decode error: " + dir.file("d.flac")), std::string::npos) << run.output;
    const double seconds = std::stod(run.output.substr(run.output.rfind(' ', said - 1) + 1));
    // The capture: the source, except for whole silent blocks where the damage was.
    const auto files = enginetest::captures(dir.file("captures"));
    ASSERT_EQ(files.size(), 1u);
    const auto capture = enginetest::readCapture(files[0]);
    ASSERT_GE(capture.data.size(), 22050u * 8 + source.size());
    const auto at = capture.data.begin() + 22050 * 8;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < source.size(); i += 8) {
      if (std::equal(source.begin() + static_cast<long>(i), source.begin() + static_cast<long>(i + 8),
                     at + static_cast<long>(i)))
        continue;
      EXPECT_TRUE(std::all_of(at + static_cast<long>(i), at + static_cast<long>(i + 8), [](auto b) { return b == 0; }));
      ++differing;
    }
    EXPECT_GT(differing, 0u);
    EXPECT_EQ(differing % 4096, 0u);
    EXPECT_NEAR(seconds, static_cast<double>(differing) / 44100.0, 0.002) << run.output;
  }
}

// A successor that is not ready when its predecessor ends (a slow disk, a
// network share) does not end the playlist: it plays in a new device session,
// nothing skipped and nothing played twice.
TEST_F(QueldaPlayTest, ATrackPreparedTooLateStillPlays) {
  std::vector<Bytes> tracks;
  std::string arguments;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "s" + std::to_string(i) + ".wav";
    ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q(name) + " synth 0.05 sine " + std::to_string(300 + 200 * i) +
                      " vol 0.5"));
    tracks.push_back(widened(wavData(dir.file(name)), 2));
    arguments += " " + q(name);
  }
  const PlayRun run = play("--capture " + q("captures") + arguments, withHooks(QUELDA_HOOKS_PREPARE_DELAY));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("end of playlist"), run.output.rfind("end of playlist")) << run.output;
  Bytes all;
  for (const auto& file : enginetest::captures(dir.file("captures"))) {
    const Bytes data = enginetest::readCapture(file).data;
    all.insert(all.end(), data.begin(), data.end());
  }
  auto from = all.begin();
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i));
    const auto at = std::search(from, all.end(), tracks[i].begin(), tracks[i].end());
    ASSERT_NE(at, all.end()) << run.output;
    EXPECT_EQ(std::search(at + 1, all.end(), tracks[i].begin(), tracks[i].end()), all.end()) << "played twice";
    from = at + static_cast<long>(tracks[i].size());
  }
}

// Expand to RAM on the fast clock: the thread that starts the device is held
// back right after the start, long enough for the whole first track to play
// and the player to close the device. The second track must still join it,
// and the run end (`timeout` turns a hang into a failure).
TEST_F(QueldaPlayTest, RamTracksPlayWhenTheStartingThreadFallsBehind) {
  std::vector<Bytes> tracks;
  std::string arguments;
  for (int i = 0; i < 2; ++i) {
    const std::string name = "r" + std::to_string(i) + ".wav";
    ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q(name) + " synth 0.2 sine " + std::to_string(400 + 300 * i) +
                      " vol 0.5"));
    tracks.push_back(widened(wavData(dir.file(name)), 2));
    arguments += " " + q(name);
  }
  const PlayRun run = play("--ram 64 --fast --capture " + q("captures") + arguments,
                           "timeout 30 env " + withHooks(QUELDA_HOOKS_START_DELAY));
  ASSERT_EQ(run.status, 0) << run.output;
  const auto files = enginetest::captures(dir.file("captures"));
  ASSERT_EQ(files.size(), 1u) << "the second track joins the first\n" << run.output;
  const Bytes data = enginetest::readCapture(files[0]).data;
  Bytes joined = tracks[0];
  joined.insert(joined.end(), tracks[1].begin(), tracks[1].end());
  EXPECT_NE(std::search(data.begin(), data.end(), joined.begin(), joined.end()), data.end()) << run.output;
}

// Expand to RAM plays what streaming plays: the next track is loaded while the
// current one plays and joins it in the same device session, so a render in
// RAM mode is the streaming render byte for byte, every time.
TEST_F(QueldaPlayTest, RamRendersEqualStreamingRenders) {
  for (int i = 0; i < 2; ++i) {
    const std::string name = "p" + std::to_string(i);
    ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q(name + ".wav") + " synth 0." + std::to_string(3 + i) +
                      " whitenoise vol 0.5"));
    ASSERT_TRUE(shell("flac -s -f -o " + q(name + ".flac") + " " + q(name + ".wav")));
    fixtures::dsd::DsfOptions options;
    options.seed = 3 + i;
    fixtures::writeFile(dir.file(name + ".dsf"), fixtures::dsd::dsf(options).file);
  }
  struct Case {
    const char* name;
    std::string options;
    std::string extension;
  };
  const Case cases[] = {{"wave", "", ".wav"},
                        {"flac", "", ".flac"},
                        {"dsd native", "--dsd native ", ".dsf"},
                        {"dsd dop", "--dsd dop ", ".dsf"}};
  // Every file a render left in its folder, by name.
  const auto rendered = [&](const std::string& folder) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(folder))) {
      files.emplace_back(e.path().filename(), fixtures::readFile(e.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tracks = " " + q("p0" + c.extension) + " " + q("p1" + c.extension);
    std::vector<std::vector<std::pair<std::string, Bytes>>> outputs;
    for (const char* mode : {"stream", "ram1", "ram2"}) {
      const std::string folder = std::string(c.name) + "-" + mode;
      ASSERT_TRUE(shell("mkdir " + q(folder)));
      const std::string ram = mode[0] == 'r' ? "--ram 64 " : "";
      const PlayRun run = play(ram + c.options + "--render " + q(folder + "/out.wav") + tracks, "timeout 60 env");
      ASSERT_EQ(run.status, 0) << run.output;
      EXPECT_NE(run.output.find("end of playlist\n"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("rendered "), run.output.rfind("rendered ")) << "one device session\n" << run.output;
      outputs.push_back(rendered(folder));
    }
    ASSERT_EQ(outputs[0].size(), 1u);
    EXPECT_GT(outputs[0][0].second.size(), 44100u * 8 / 2);
    EXPECT_TRUE(outputs[1] == outputs[0]) << "RAM render differs from the streaming render";
    EXPECT_TRUE(outputs[2] == outputs[1]) << "RAM renders differ from run to run";
  }
}

// A disc image listed in the user's discs.ini with a path relative to that
// file plays, although quelda-play runs the engine on a private copy of it.
TEST_F(QueldaPlayTest, DiscImageWithARelativeSheetPathPlays) {
  const std::string configFolder = dir.file("config") + "/Orvane Corporation/Quelda";
  std::filesystem::create_directories(configFolder + "/images");
  const auto image = fixtures::cd::writeDiscImage(configFolder + "/images", "disc", {{75}, {60}});
  fixtures::cd::writeDiscsIni(configFolder, {{"Test disc", "images/disc.cue"}});

  // By its name, as --list-devices shows it; a drive that is not there is a usage error.
  const PlayRun listed = play("--list-devices");
  EXPECT_NE(listed.output.find("cd-image Test disc (" + configFolder + "/images/disc.cue)\n"), std::string::npos)
      << listed.output;
  const PlayRun unknown = play("--fast --cd /dev/sr9");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("quelda-play: no CD drive or disc image /dev/sr9"), std::string::npos)
      << unknown.output;
  const PlayRun run = play("--fast --capture " + q("captures") + " --cd 'Test disc'");
  ASSERT_EQ(run.status, 0) << run.output;
  const auto files = enginetest::captures(dir.file("captures"));
  ASSERT_FALSE(files.empty()) << run.output;
  const Bytes expected = widened(image.trackBytes(1), 2);
  const Bytes data = enginetest::readCapture(files[0]).data;
  EXPECT_NE(std::search(data.begin(), data.end(), expected.begin(), expected.end()), data.end()) << run.output;
}

// A disc image that is refused says why, after the usual words.
TEST_F(QueldaPlayTest, ARefusedDiscImageSaysWhy) {
  const std::string configFolder = dir.file("config") + "/Orvane Corporation/Quelda";
  std::filesystem::create_directories(configFolder + "/images");
  const std::string outside = "FILE \"../elsewhere.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  fixtures::writeFile(configFolder + "/images/outside.cue", {outside.begin(), outside.end()});
  struct Case {
    const char* sheet;
    const char* why;
  };
  for (const Case& c : {Case{"images/missing.cue", "cue sheet is not a readable regular file"},
                        Case{"images/outside.cue", "image file lies outside the cue sheet's folder"}}) {
    SCOPED_TRACE(c.sheet);
    fixtures::cd::writeDiscsIni(configFolder, {{"Test disc", c.sheet}});
    const PlayRun run = play("--fast --cd='Test disc'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("(error code = 01030600) - \"Test disc\" (" + configFolder + "/" + c.sheet +
                              "): " + c.why + "\n"),
              std::string::npos)
        << run.output;
  }
}

// One signal cut at odd samples into three tracks, each encoded alone: played
// in a row they join as a gapless decoder joins them, not a sample more or
// less at either cut. With --no-trim every frame plays whole.
// Real-time clock: a short track must not end before the next is prepared.
TEST_F(QueldaPlayTest, Mp3AlbumJoinsSampleForSample) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("all.wav") + " synth 1.5 sine 200-8000 vol 0.5"));
  ASSERT_TRUE(shell("sox " + q("all.wav") + " " + q("t1.wav") + " trim 0s 20011s"));
  ASSERT_TRUE(shell("sox " + q("all.wav") + " " + q("t2.wav") + " trim 20011s 25013s"));
  ASSERT_TRUE(shell("sox " + q("all.wav") + " " + q("t3.wav") + " trim 45024s"));
  std::string tracks;
  for (const char* t : {"t1", "t2", "t3"}) {
    ASSERT_TRUE(shell("lame --quiet -V 2 " + q(std::string(t) + ".wav") + " " + q(std::string(t) + ".mp3")));
    tracks += " " + q(std::string(t) + ".mp3");
  }
  ASSERT_TRUE(shell("mpg123 -q -s" + tracks + " > " + q("gapless.raw")));
  ASSERT_TRUE(shell("mpg123 -q --no-gapless -s" + tracks + " > " + q("whole.raw")));
  const Bytes gapless = fixtures::readFile(dir.file("gapless.raw"));
  const Bytes whole = fixtures::readFile(dir.file("whole.raw"));
  // The trimmed album is as long as the signal; the untrimmed one longer.
  ASSERT_EQ(gapless.size(), 66150u * 4);
  ASSERT_GT(whole.size(), gapless.size());

  for (const bool trim : {true, false}) {
    SCOPED_TRACE(trim ? "trimmed" : "whole");
    const std::string capture = trim ? "trimmed" : "untrimmed";
    const PlayRun run = play("--capture " + q(capture) + (trim ? "" : " --no-trim") + tracks);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("state started 2"), std::string::npos) << run.output;
    const auto files = enginetest::captures(dir.file(capture));
    ASSERT_EQ(files.size(), 1u) << run.output;
    expectRun(enginetest::readCapture(files[0]), 22050 * 8, widened(trim ? gapless : whole, 2), 0);
  }
}

// A playlist range that ends past the file's last frame is named as such, not
// as an unsupported format; the entries around it play.
TEST_F(QueldaPlayTest, APlaylistRangePastTheEndIsNamed) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.2 sine 300"));
  const std::string list = "\"" + dir.file("a.wav") + "\",\"In\",\"\",0.1,0,4410\r\n\"" + dir.file("a.wav") +
                           "\",\"Out\",\"\",1.0,4410,48510\r\n";
  fixtures::writeFile(dir.file("list.ppl"), {list.begin(), list.end()});
  const PlayRun run = play("--fast --capture " + q("captures") + " " + q("list.ppl"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Not playable: " + dir.file("a.wav") +
                            " \u2014 the track's range runs past the end of the file (error code = "),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("unsupported"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("state playing 0"), std::string::npos) << run.output;
}

// Real-time clock: on the fast clock a 0.1 s track can end before the next
// one is prepared. The order is the run's own; both entries play, one joined
// after the other.
TEST_F(QueldaPlayTest, PlaylistFileShuffledPlaysBothEntries) {
  ASSERT_TRUE(shell("sox -R -n -r 48000 -b 16 -c 2 " + q("a.wav") + " synth 0.1 sine 300"));
  ASSERT_TRUE(shell("sox -R -n -r 48000 -b 16 -c 2 " + q("b.wav") + " synth 0.1 sine 400"));
  const std::string list =
      "\"" + dir.file("a.wav") + "\",\"A\",\"\",0.1\r\n\"" + dir.file("b.wav") + "\",\"B\",\"\",0.1\r\n";
  fixtures::writeFile(dir.file("list.ppl"), {list.begin(), list.end()});
  const PlayRun run = play("--device 'Quelda Virtual Driver' --shuffle " + q("list.ppl"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("end of playlist"), std::string::npos) << run.output;
  const auto playingA = run.output.find("state playing 0 " + dir.file("a.wav"));
  const auto playingB = run.output.find("state playing 1 " + dir.file("b.wav"));
  const bool aFirst = playingA < playingB;
  const auto first = aFirst ? playingA : playingB;
  const auto second =
      run.output.find(aFirst ? "state started 1 " + dir.file("b.wav") : "state started 0 " + dir.file("a.wav"));
  ASSERT_NE(first, std::string::npos) << run.output;
  ASSERT_NE(second, std::string::npos) << run.output;
  EXPECT_LT(first, second);
}

// One line per device session: the FLAC and the native DSD track each open
// the device; the DoP run sends the same DSD as PCM. Real-time clock: on the
// fast one a short track can end before the next is prepared.
TEST_F(QueldaPlayTest, PrintsTheSignalPathOncePerDeviceSession) {
  ASSERT_TRUE(shell("sox -R -n -r 96000 -b 24 -c 2 " + q("c.flac") + " synth 0.2 whitenoise vol 0.5"));
  fixtures::writeFile(dir.file("d.dsf"), fixtures::dsd::dsf({}).file);
  const auto lines = [](const std::string& output) {
    std::vector<std::string> found;
    for (std::size_t at = output.find("signal path: "); at != std::string::npos;
         at = output.find("signal path: ", at + 1))
      found.push_back(output.substr(at, output.find('\n', at) - at));
    return found;
  };

  PlayRun run = play("--device 'Quelda Virtual Driver' --dsd native " + q("c.flac") + " " + q("d.dsf"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(lines(run.output),
            (std::vector<std::string>{"signal path: FLAC 96 kHz 24-bit → Quelda Virtual Driver: 96 kHz Int32LSB, "
                                      "bit-perfect, padded to 32-bit (2 ch, period 512 frames)",
                                      "signal path: DSF DSD64 → Quelda Virtual Driver: DSD64 DSDInt8MSB1, bit-perfect "
                                      "(2 ch, period 8192 frames)"}))
      << run.output;
  // Each line follows the state line of the track that opened the device.
  EXPECT_LT(run.output.find("state started 1"), run.output.find("signal path: DSF")) << run.output;

  run = play("--device 'Quelda Virtual Driver' --dsd dop " + q("d.dsf"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(lines(run.output), (std::vector<std::string>{"signal path: DSF DSD64 → Quelda Virtual Driver: DoP in "
                                                         "Int32LSB 176.4 kHz, bit-perfect (2 ch, period 512 frames)"}))
      << run.output;
}

// A converter without native DSD that nobody has said takes DoP gets no DoP:
// the DSD file goes out converted to PCM. --dsd dop, or the window's yes kept
// in the settings, lets it go out as DoP.
TEST_F(QueldaPlayTest, DopGoesOnlyToAConverterSaidToTakeIt) {
  ASSERT_TRUE(shell("sox -R -n -r 48000 -b 16 -c 2 " + q("a.wav") + " synth 0.1 whitenoise vol 0.5"));
  fixtures::writeFile(dir.file("d.dsf"), fixtures::dsd::dsf({}).file);
  // A second virtual device is known through a devices.ini row.
  const std::string devices = "[Devices]\nQuelda Virtual Audio = Plain DAC\n";
  std::filesystem::create_directories(dir.file("config/Orvane Corporation/Quelda"));
  fixtures::writeFile(dir.file("config/Orvane Corporation/Quelda/devices.ini"), {devices.begin(), devices.end()});
  const auto drivers = [&](const std::string& folder) {
    const std::string text =
        "[Plain DAC]\nbackend = virtual\ndsd = no\naskDop = yes\nclock = fast\ncapture = " + dir.file(folder) + "\n";
    fixtures::writeFile(dir.file(folder + ".ini"), {text.begin(), text.end()});
    return "--drivers " + q(folder + ".ini") + " --device 'Plain DAC' ";
  };
  const auto rates = [&](const std::string& folder) {
    std::vector<std::uint32_t> out;
    for (const auto& path : enginetest::captures(dir.file(folder))) out.push_back(enginetest::readCapture(path).rate);
    return out;
  };

  PlayRun run = play(drivers("unasked") + q("d.dsf") + " " + q("a.wav"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("DSD64 → PCM 352.8 kHz 24-bit (converted)"), std::string::npos) << run.output;
  EXPECT_EQ(rates("unasked"), (std::vector<std::uint32_t>{352800, 48000})) << run.output;

  run = play(drivers("flag") + "--dsd dop " + q("d.dsf"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(rates("flag"), (std::vector<std::uint32_t>{176400})) << run.output;

  const std::string config = "[DoP]\nPlain DAC=yes\n";
  fixtures::writeFile(dir.file("config/Orvane Corporation/Quelda/config.ini"), {config.begin(), config.end()});
  run = play(drivers("settings") + q("d.dsf"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(rates("settings"), (std::vector<std::uint32_t>{176400})) << run.output;
}

// A folder plays in natural order, a playlist's relative lines follow the
// playlist, and a line naming nothing is reported while the rest plays.
TEST_F(QueldaPlayTest, FolderAndM3uPlaylistPlayInOrderAndABadLineIsNamed) {
  std::filesystem::create_directories(dir.file("album/Disc 1"));
  std::filesystem::create_directories(dir.file("album/Disc 2"));
  std::filesystem::create_directories(dir.file("lists"));
  const char* names[] = {"album/Disc 1/track 9.WAV", "album/Disc 1/track 10.wav", "album/Disc 2/01.wav",
                         "lists/extra.wav"};
  for (const char* name : names) {
    ASSERT_TRUE(shell("sox -R -n -r 48000 -b 16 -c 2 -t wav " + q(name) + " synth 0.1 sine 300"));
  }
  const std::string list = "#EXTM3U\r\nextra.wav\r\nmissing.wav\r\n";
  fixtures::writeFile(dir.file("lists/mix.m3u8"), {list.begin(), list.end()});
  const PlayRun run = play("--device 'Quelda Virtual Driver' " + q("album") + " " + q("lists/mix.m3u8"));
  EXPECT_NE(run.output.find("end of playlist"), std::string::npos) << run.output;
  // Listed from its name; found missing when read, and passed over.
  EXPECT_NE(run.output.find("error 80010100 Cannot open: " + dir.file("lists/missing.wav") +
                            " — no such file (error code = 80010100)"),
            std::string::npos)
      << run.output;
  std::size_t last = 0;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const auto at = run.output.find(" " + std::to_string(i) + " " + dir.file(names[i]) + "\n");
    ASSERT_NE(at, std::string::npos) << names[i] << "\n" << run.output;
    EXPECT_GT(at, last) << names[i];
    last = at;
  }
}

TEST_F(QueldaPlayTest, RefusalsAndUsageErrors) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.1 sine 300"));
  PlayRun run = play("--device 'No Such Driver' " + q("a.wav"));
  EXPECT_EQ(run.status, 1);
  // The device chosen is named, not taken for no choice at all.
  EXPECT_NE(run.output.find("error 00080200 The chosen output device is not connected. - \u201cNo Such Driver\u201d is "
                            "not among the devices found\n"),
            std::string::npos)
      << run.output;

  run = play("--fast " + q("notes.txt"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("error 01020100 Not playable: " + dir.file("notes.txt") +
                            " — no decoder for this type (error code = 01020100)\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("1 of 1 files was skipped\n"), std::string::npos) << run.output;

  // Six channels on the two-output virtual device: refused, not cut to two.
  ASSERT_TRUE(shell("sox -R -n -r 48000 -b 16 -c 6 " + q("six.wav") + " synth 0.1 sine 300"));
  run = play("--fast " + q("six.wav"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("error 01020900 The device has fewer outputs than the file has channels. - " +
                            dir.file("six.wav") + ": the file has 6 channels, the device 2 outputs\n"),
            std::string::npos)
      << run.output;

  const std::vector<std::string> usageErrors = {"",
                                                "--repeat 3 x.wav",
                                                "--dsd maybe x.wav",
                                                "--bogus x.wav",
                                                "--ram",
                                                "--render out.wav --device 'Quelda Virtual Driver' x.wav",
                                                "--render " + q("") + " x.wav",
                                                "--render " + q("no/such/folder/out.wav") + " x.wav"};
  for (const std::string& bad : usageErrors) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(play(bad).status, 2);
  }
  const std::string drivers = "[Bench DAC]\nbackend = alsa\ncard = none\n";
  fixtures::writeFile(dir.file("drivers.ini"), {drivers.begin(), drivers.end()});
  EXPECT_EQ(play("--drivers " + q("drivers.ini") + " --device 'Bench DAC' --fast " + q("a.wav")).status, 2);
  run = play("--drivers " + q("drivers.ini") + " --list-devices");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("device Quelda Virtual Driver\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("driver Bench DAC\n"), std::string::npos) << run.output;

  // A refused setting names the user's file (not the private copy played
  // from), section and key in full, however long the path.
  const std::string deep = "a folder name long enough/to push the message/past a hundred and twenty four bytes/d.ini";
  std::filesystem::create_directories(std::filesystem::path(dir.file(deep)).parent_path());
  const std::string bad = "[Quelda Virtual Driver]\nclock = fast\nbufferFrames = 0\n";
  fixtures::writeFile(dir.file(deep), {bad.begin(), bad.end()});
  run = play("--drivers " + q(deep) + " --device 'Quelda Virtual Driver' " + q("a.wav"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(dir.file(deep) +
                            ": [Quelda Virtual Driver] bufferFrames = 0: not a whole number from 8 to 65536; "
                            "512 is used\n"),
            std::string::npos)
      << run.output;
}

// The good files play; every refused one is named with its reason, counted,
// and makes the exit status 1.
// A folder with nothing to play says so by name, not only that nothing started.
TEST_F(QueldaPlayTest, AnEmptyFolderIsNamed) {
  std::filesystem::create_directories(dir.file("empty"));
  const PlayRun run = play("--fast " + q("empty"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(dir.file("empty") + ": the folder holds no file Quelda plays"), std::string::npos)
      << run.output;
}

TEST_F(QueldaPlayTest, SkippedFilesAreNamedCountedAndFailTheRun) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.1 sine 300"));
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("b.wav") + " synth 0.1 sine 500"));
  const char junk[] = "RIFF\x10\0\0\0WAVEjunk\x04\0\0\0abcd";  // no fmt, no data
  fixtures::writeFile(dir.file("c.wav"), {junk, junk + sizeof junk - 1});
  PlayRun run =
      play("--fast " + q("a.wav") + " " + q("gone.flac") + " " + q("c.wav") + " " + q("b.wav") + " " + q("notes.xyz"));
  EXPECT_EQ(run.status, 1) << run.output;
  for (const std::string& line : {
           "error 84010100 Cannot open: " + dir.file("gone.flac") + " — no such file (error code = 84010100)",
           "error 01020100 Not playable: " + dir.file("notes.xyz") +
               " — no decoder for this type (error code = "
               "01020100)",
           "error 80030300 Not playable: " + dir.file("c.wav") +
               " — a required chunk is missing (error code = "
               "80030300)",
           std::string("3 of 5 files were skipped"),
       }) {
    EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_EQ(run.output.find(": " + dir.file("a.wav")), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(": " + dir.file("b.wav")), std::string::npos) << run.output;

  run = play("--fast " + q("a.wav") + " " + q("b.wav"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("skipped"), std::string::npos) << run.output;
}

// A header that reads is not enough: probe info and the player take the same
// decision on a file whose format no decoder delivers (12-bit samples).
TEST_F(QueldaPlayTest, ProbeInfoAndThePlayerAgreeOnWhatPlays) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 1 " + q("ok.wav") + " synth 0.1 sine 300"));
  Bytes odd = fixtures::readFile(dir.file("ok.wav"));
  ASSERT_GT(odd.size(), 44u);
  odd[34] = 12;  // bitsPerSample in the 16-byte fmt chunk that sox writes
  fixtures::writeFile(dir.file("odd.wav"), odd);
  const std::string probe = "'" + std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-probe' info ";
  for (const char* name : {"ok.wav", "odd.wav"}) {
    SCOPED_TRACE(name);
    const bool probeAccepts = std::system((probe + q(name) + " >/dev/null 2>&1").c_str()) == 0;
    const PlayRun run = play("--fast " + q(name));
    EXPECT_EQ(probeAccepts, run.status == 0) << run.output;
    EXPECT_EQ(probeAccepts, std::string(name) == "ok.wav");
  }
  FILE* pipe = ::popen((probe + q("odd.wav") + " 2>&1 >/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(line), "quelda-probe: Not playable: " + dir.file("odd.wav") +
                                   " — unsupported sample format (error code = 80020100)\n");
}

// A fresh config with nothing chosen: on a machine with a single USB
// converter that converter would be the device, so the hint is checked only
// where there is none.
TEST_F(QueldaPlayTest, WithoutADeviceItNamesTheDevicesAndHowToPickOne) {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  while (std::getline(cards, line)) {
    if (line.find("USB-Audio") != std::string::npos) GTEST_SKIP() << "a USB converter is plugged in";
  }
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.1 sine 300"));
  PlayRun run = play(q("a.wav"));
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("no output device chosen. Devices present:\n  Quelda Virtual Driver\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("--device NAME"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("--list-devices"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("state"), std::string::npos) << run.output;

  // An empty Device key is no choice either; a named device is.
  const std::string config = "[Config]\nDevice=\n";
  std::filesystem::create_directories(dir.file("config/Orvane Corporation/Quelda"));
  fixtures::writeFile(dir.file("config/Orvane Corporation/Quelda/config.ini"), {config.begin(), config.end()});
  EXPECT_EQ(play(q("a.wav")).status, 3);
  run = play("--device 'Quelda Virtual Driver' " + q("a.wav"));
  EXPECT_EQ(run.status, 0) << run.output;
}

// Cue sheets: a sheet played through streams as one gapless run equal to
// the whole file, and in Expand to RAM mode the tracks join the same way.
class CueSheetPlayTest : public QueldaPlayTest {
 protected:
  static constexpr std::size_t kFrameBytes = 8;  // two 32-bit device samples

  // `audio`: the file's frames as the device receives them; `bounds`: each
  // track's first frame, then the end of the last.
  void expectCueRuns(const std::string& target, const Bytes& audio, std::uint32_t rate,
                     const std::vector<std::uint64_t>& bounds) {
    const std::size_t blank = rate / 2 * kFrameBytes;
    const PlayRun streamed = play("--capture " + q("streamed") + " " + target);
    ASSERT_EQ(streamed.status, 0) << streamed.output;
    EXPECT_EQ(streamed.output.find("error"), std::string::npos) << streamed.output;
    const auto joined = enginetest::captures(dir.file("streamed"));
    ASSERT_EQ(joined.size(), 1u) << streamed.output;
    for (std::size_t t = 1; t + 1 < bounds.size(); ++t) {
      EXPECT_NE(streamed.output.find("state started " + std::to_string(t)), std::string::npos) << streamed.output;
    }
    const auto whole = enginetest::readCapture(joined[0]);
    EXPECT_EQ(whole.rate, rate);
    const Bytes played(audio.begin() + static_cast<long>(bounds.front() * kFrameBytes),
                       audio.begin() + static_cast<long>(bounds.back() * kFrameBytes));
    expectRun(whole, blank, played, 0);

    const PlayRun ram = play("--ram 64 --capture " + q("ram") + " " + target);
    ASSERT_EQ(ram.status, 0) << ram.output;
    const auto files = enginetest::captures(dir.file("ram"));
    ASSERT_EQ(files.size(), 1u) << ram.output;
    expectRun(enginetest::readCapture(files[0]), blank, played, 0);
  }
  void writeSheet(const std::string& name, const std::string& text) {
    fixtures::writeFile(dir.file(name), {text.begin(), text.end()});
  }
};

// The same sheet over an image in every format we play. Split points at odd
// CD frames; 48 kHz is 640 sample frames a CD frame. Lossless images must give
// the source samples; lossy ones our own decode of the whole file, so a track
// boundary neither adds, drops nor alters a frame. (No encoder of Monkey's
// Audio is packaged, so .ape images are left out.)
TEST_F(CueSheetPlayTest, SheetsOverEveryFormatPlayTheirTracksExactFrames) {
  const struct {
    const char* file;
    std::uint32_t rate;
    int bits;
    const char* encode;  // from src.wav; empty: a copy
    bool lossy;
  } cases[] = {
      {"s.wav", 44100, 16, "", false},
      {"s.aiff", 44100, 16, "sox src.wav s.aiff", false},
      {"s.flac", 48000, 24, "flac -s -f -o s.flac src.wav", false},
      {"s.wv", 44100, 16, "wavpack -q -y src.wav -o s.wv", false},
      {"s.tta", 44100, 16, "ffmpeg -v error -y -i src.wav -c:a tta s.tta", false},
      {"s.m4a", 44100, 16, "ffmpeg -v error -y -i src.wav -c:a alac s.m4a", false},
      {"s.mp3", 44100, 16, "lame --quiet -b 192 src.wav s.mp3", true},
      {"s.opus", 48000, 16, "opusenc --quiet src.wav s.opus", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const char* folder : {"streamed", "ram", "whole"}) std::filesystem::remove_all(dir.file(folder));
    const std::string rate = std::to_string(c.rate);
    ASSERT_TRUE(shell("cd " + q("") + " && sox -R -n -r " + rate + " -b " + std::to_string(c.bits) + " -c 2 src.wav" +
                      " synth 1.7 whitenoise vol 0.5 && " +
                      (*c.encode != '\0' ? std::string(c.encode) : "cp src.wav " + std::string(c.file))));
    writeSheet("s.cue", "PERFORMER \"P\"\nFILE \"" + std::string(c.file) +
                            "\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"A\"\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    INDEX 00 00:00:30\n    INDEX 01 00:00:37\n"
                            "  TRACK 03 AUDIO\n    INDEX 01 00:01:11\n");
    Bytes audio;
    if (c.lossy) {
      // Our decode of the whole file, as one track plays it: after the intro blank, up to the trailing silence.
      const PlayRun whole = play("--capture " + q("whole") + " " + q(c.file));
      ASSERT_EQ(whole.status, 0) << whole.output;
      const auto files = enginetest::captures(dir.file("whole"));
      ASSERT_EQ(files.size(), 1u) << whole.output;
      const auto capture = enginetest::readCapture(files[0]);
      audio.assign(capture.data.begin() + static_cast<long>(capture.rate / 2 * kFrameBytes), capture.data.end());
      while (audio.size() >= kFrameBytes &&
             std::all_of(audio.end() - kFrameBytes, audio.end(), [](std::uint8_t b) { return b == 0; })) {
        audio.resize(audio.size() - kFrameBytes);
      }
    } else {
      ASSERT_TRUE(shell("sox " + q("src.wav") + " -t raw " + q("s.raw")));
      audio = widened(fixtures::readFile(dir.file("s.raw")), c.bits / 8);
    }
    const std::uint64_t perCd = c.rate / 75;
    const std::uint64_t frames = audio.size() / kFrameBytes;
    ASSERT_GT(frames, 86 * perCd);
    expectCueRuns(q("s.cue"), audio, c.rate, {0, 37 * perCd, 86 * perCd, frames});
  }
}

// metaflac stores the sheet as a CUESHEET block: the FLAC alone lists its tracks.
TEST_F(CueSheetPlayTest, AFlacWithItsOwnCueSheetPlaysAsItsTracks) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("src.wav") + " synth 1.5 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("sox " + q("src.wav") + " -t raw " + q("e.raw")));
  writeSheet("e.cue",
             "FILE \"src.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n    INDEX 01 00:00:53\n  TRACK 03 AUDIO\n    INDEX 01 00:01:01\n");
  ASSERT_TRUE(shell("flac -s -f -o " + q("e.flac") + " " + q("src.wav") +
                    " && metaflac --import-cuesheet-from=" + q("e.cue") + " " + q("e.flac")));
  const Bytes raw = fixtures::readFile(dir.file("e.raw"));
  expectCueRuns(q("e.flac"), widened(raw, 2), 44100, {0, 53 * 588, 76 * 588, raw.size() / 4});
}

// Two FILEs join gaplessly; a third that is missing is named with its line,
// and the rest plays.
TEST_F(CueSheetPlayTest, SeveralFilesJoinAndAMissingOneIsReported) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 0.9 whitenoise vol 0.5"));
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("b.wav") + " synth 0.6 whitenoise vol 0.5"));
  writeSheet("m.cue",
             "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n    INDEX 01 00:00:41\n"
             "FILE \"b.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
             "FILE \"c.wav\" WAVE\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n");
  const PlayRun run = play("--capture " + q("captures") + " " + q("m.cue"));
  // A refused track counts as a skipped file: the run plays the rest and ends with 1.
  ASSERT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("error 01010101 Playlist entry skipped: " + dir.file("m.cue") +
                            ", line 10: track 04 is in \"c.wav\": no such file (error code = 01010101)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("state started 2 " + dir.file("b.wav")), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\nerror ", run.output.find("error ") + 1), std::string::npos) << run.output;
  const auto files = enginetest::captures(dir.file("captures"));
  ASSERT_EQ(files.size(), 1u) << run.output;
  Bytes joined = widened(wavData(dir.file("a.wav")), 2);
  const Bytes b = widened(wavData(dir.file("b.wav")), 2);
  joined.insert(joined.end(), b.begin(), b.end());
  expectRun(enginetest::readCapture(files[0]), 22050 * 8, joined, 0);
}

}  // namespace

namespace {

// A source that pauses mid-track on the real-time clock: the track still
// plays to its end, the count is printed last, and the record agrees.
TEST_F(QueldaPlayTest, UnderrunsAreCountedInTheLastLine) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("a.wav") + " synth 2.2 whitenoise vol 0.5"));
  const PlayRun run = play("--capture " + q("captures") + " " + q("a.wav"), withHooks(QUELDA_HOOKS_SOURCE_STALL));
  ASSERT_EQ(run.status, 0) << run.output;
  const auto files = enginetest::captures(dir.file("captures"));
  ASSERT_EQ(files.size(), 1u) << run.output;
  const auto counted = static_cast<unsigned long long>(enginetest::recordField(files[0], "sourceUnderruns"));
  ASSERT_GT(counted, 0u);
  const std::string last = std::to_string(counted) + (counted == 1 ? " underrun" : " underruns") +
                           ": the source was late and silence was played\n";
  ASSERT_GE(run.output.size(), last.size());
  EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << run.output;
}

// Results and state on standard output, errors and warnings on standard
// error; the option spellings of the usual tools.
TEST_F(QueldaPlayTest, ResultsAndErrorsGoToTheirOwnStreams) {
  ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q("-a.wav") + " synth 0.2 sine 300"));
  const auto split = [&](const std::string& arguments) {
    const int raw =
        std::system(("cd " + q("") + " && XDG_CONFIG_HOME=" + q("config") + " XDG_CONFIG_DIRS=" + q("none") + " '" +
                     std::getenv("QUELDA_BIN_DIR") + "/quelda-play' " + arguments + " >out.txt 2>err.txt </dev/null")
                        .c_str());
    const auto text = [&](const char* name) {
      const Bytes b = fixtures::readFile(dir.file(name));
      return std::string(b.begin(), b.end());
    };
    return std::tuple{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text("out.txt"), text("err.txt")};
  };
  // "--" makes a name with a leading dash a file; --repeat=0 is --repeat 0.
  auto [status, out, err] = split("--fast --repeat=0 -- -a.wav missing.wav");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("state playing 0 " + dir.file("-a.wav")), std::string::npos) << out;
  EXPECT_NE(out.find("end of playlist\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("skipped"), std::string::npos) << out;
  EXPECT_NE(err.find("error 80010100 Cannot open: " + dir.file("missing.wav")), std::string::npos) << err;
  EXPECT_NE(err.find("1 of 2 files was skipped\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("state "), std::string::npos) << err;

  // Quiet: the error and the count only.
  std::tie(status, out, err) = split("-q --fast -- -a.wav missing.wav");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("error 80010100"), std::string::npos) << err;

  std::tie(status, out, err) = split("--device='Quelda Virtual Driver' --bogus x.wav");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "quelda-play: unknown option --bogus\nTry 'quelda-play --help' for more information.\n");
  std::tie(status, out, err) = split("--fast --shuffle=yes x.wav");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("--shuffle takes no value"), std::string::npos) << err;
}

// On a terminal (a pty from script(1)) one progress line is rewritten in
// place; through a pipe the same run prints plain time lines and no
// terminal controls.
TEST_F(QueldaPlayTest, ProgressIsOneRewrittenLineOnlyOnATerminal) {
  if (!shell("command -v script")) GTEST_SKIP() << "no script(1)";
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(shell("sox -R -n -r 44100 -b 16 -c 2 " + q(std::string(name) + ".wav") + " synth 2.5 sine 300"));
  }
  const std::string player = std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-play";
  const std::string environment = "XDG_CONFIG_HOME=" + q("config") + " XDG_CONFIG_DIRS=" + q("none");
  const std::string arguments = " --render " + q("out") + " " + q("a.wav") + " " + q("b.wav");
  const std::string onTerminal =
      "script -qfec \"env " + environment + " '" + player + "'" + arguments + "\" /dev/null </dev/null";
  FILE* pipe = ::popen(onTerminal.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string tty;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) tty += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << tty;
  EXPECT_NE(tty.find("\rrendering 0:0"), std::string::npos) << tty;
  EXPECT_NE(tty.find(" / 0:05  "), std::string::npos) << tty;  // the whole playlist's length
  EXPECT_NE(tty.find("x realtime\x1b[K"), std::string::npos) << tty;
  EXPECT_EQ(tty.find("time 1\r\n"), std::string::npos) << tty;
  EXPECT_NE(tty.find("rendered " + dir.file("out.wav")), std::string::npos) << tty;

  const PlayRun piped = play(arguments);
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_NE(piped.output.find("time 1\n"), std::string::npos) << piped.output;
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
  EXPECT_EQ(piped.output.find("realtime"), std::string::npos) << piped.output;
}

}  // namespace
