// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixtures/TempDir.h"
#include "logic/CueEntries.h"

namespace {

void writeText(const std::string& path, const std::string& s) { fixtures::writeFile(path, {s.begin(), s.end()}); }

// Answers for the files it was told of, the way the engine would.
struct FakeProbe {
  struct Audio {
    std::uint32_t rate;
    std::uint64_t frames;
    std::string artist;
  };
  std::map<std::string, Audio> files;
  // The sheet reader looks for the file before it asks.
  void add(const std::string& path, Audio audio) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeText(path, "x");
    files[path] = std::move(audio);
  }
  cue::AudioProbe probe() {
    return [this](const std::string& path, audioInfo_t& format, audioTagInfo_t& tags) {
      const auto it = files.find(path);
      if (it == files.end()) return false;
      format = {};
      format.sampleRate = it->second.rate;
      format.channels = 2;
      format.bitsPerSample = 16;
      format.duration = static_cast<double>(it->second.frames) / it->second.rate;
      tags.artist = it->second.artist;
      return true;
    };
  }
};

TEST(CueEntries, TracksRunFromIndex01ToTheNextInTheSameFile) {
  fixtures::TempDir dir;
  FakeProbe fake;
  fake.add(dir.file("a.wav"), {44100, 441000, ""});
  fake.add(dir.file("sub/b.flac"), {22050, 100000, ""});
  writeText(dir.file("disc.cue"),
            "PERFORMER \"Band\"\n"
            "FILE \"a.wav\" WAVE\n"
            "TRACK 01 AUDIO\n  TITLE \"One\"\n  INDEX 01 00:00:00\n"
            "TRACK 02 AUDIO\n  TITLE \"Two\"\n  PERFORMER \"Guest\"\n  INDEX 00 00:01:00\n  INDEX 01 00:01:37\n"
            "FILE \"sub/b.flac\" FLAC\n"
            "TRACK 03 AUDIO\n  INDEX 01 00:00:01\n"
            "TRACK 04 AUDIO\n  TITLE \"Four\"\n  INDEX 01 00:02:74\n");
  std::vector<std::string> errors;
  const auto tracks = cue::entriesFromCueSheet(dir.file("disc.cue"), errors, fake.probe());
  EXPECT_TRUE(errors.empty()) << errors.front();
  struct Want {
    std::string path, title, artist;
    std::uint64_t first, end;
  };
  // 22050 / 75 is 294 frames a CD frame; 00:02:74 is 224 CD frames.
  const Want want[] = {{dir.file("a.wav"), "One", "Band", 0, 112 * 588},
                       {dir.file("a.wav"), "Two", "Guest", 112 * 588, 441000},
                       {dir.file("sub/b.flac"), "Track 03", "Band", 294, 224 * 294},
                       {dir.file("sub/b.flac"), "Four", "Band", 224 * 294, 100000}};
  ASSERT_EQ(tracks.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tracks[i].path, want[i].path);
    EXPECT_EQ(tracks[i].title, want[i].title);
    EXPECT_EQ(tracks[i].artist, want[i].artist);
    EXPECT_EQ(tracks[i].firstFrame, want[i].first);
    EXPECT_EQ(tracks[i].endFrame, want[i].end);
    EXPECT_DOUBLE_EQ(tracks[i].duration,
                     static_cast<double>(want[i].end - want[i].first) / tracks[i].format.sampleRate);
  }
  EXPECT_FALSE(tracks[0].id == tracks[1].id);
}

// Frames * rate / 75, rounded down: exact wherever 75 divides the rate.
TEST(CueEntries, CdFramesBecomeSampleFrames) {
  const struct {
    std::uint64_t cd;
    std::uint32_t rate;
    std::uint64_t want;
  } cases[] = {{1, 44100, 588}, {75 * 60 + 37, 44100, 2667756}, {37, 48000, 23680}, {1, 8000, 106}, {2, 8000, 213}};
  for (const auto& c : cases) EXPECT_EQ(cue::cdFramesToSamples(c.cd, c.rate), c.want) << c.cd << " at " << c.rate;
}

// A track that cannot be played is left out with its line and the reason;
// the others still come.
TEST(CueEntries, RefusedTracksNameTheSheetTheLineAndWhy) {
  fixtures::TempDir dir;
  FakeProbe fake;
  fake.add(dir.file("short.wav"), {44100, 44100, ""});  // one second
  const std::string sheet = dir.file("bad.cue");
  writeText(sheet,
            "FILE \"gone.wav\" WAVE\n"
            "TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
            "FILE \"short.wav\" WAVE\n"
            "TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
            "TRACK 03 AUDIO\n  INDEX 01 00:00:50\n"
            "TRACK 04 AUDIO\n  INDEX 01 00:02:00\n");
  std::vector<std::string> errors;
  const auto tracks = cue::entriesFromCueSheet(sheet, errors, fake.probe());
  // Track 04 starting past the end does not take track 03 with it: that one runs to the end.
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].endFrame, 50u * 588);
  EXPECT_EQ(tracks[1].firstFrame, 50u * 588);
  EXPECT_EQ(tracks[1].endFrame, 44100u);
  const std::vector<std::string> want = {sheet + ", line 2: track 01 is in \"gone.wav\": no such file",
                                         sheet + ", line 9: track 04 starts past the end of \"short.wav\""};
  EXPECT_EQ(errors, want);
  fake.add(dir.file("noise.wav"), {44100, 0, ""});  // there, but no decoder takes it
  writeText(sheet, "FILE \"noise.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  errors.clear();
  EXPECT_TRUE(cue::entriesFromCueSheet(sheet, errors, fake.probe()).empty());
  EXPECT_EQ(errors, std::vector<std::string>{
                        sheet + ", line 2: track 01 is in \"noise.wav\", which cannot be opened as audio"});

  writeText(sheet, "FILE \"short.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00\n");
  errors.clear();
  EXPECT_TRUE(cue::entriesFromCueSheet(sheet, errors, fake.probe()).empty());
  EXPECT_EQ(errors, std::vector<std::string>{sheet + ", line 3: bad INDEX"});
}

// A sheet names the WAVE image it was ripped with; beside it lies what the
// image became. The name as written wins, then the extensions in their
// documented order, in any case; a CP1252 name is found by its UTF-8 form.
TEST(CueEntries, AFileNameFindsTheImageItBecame) {
  fixtures::TempDir dir;
  FakeProbe fake;
  const std::string sheet = dir.file("s.cue");
  const auto firstPath = [&](const std::string& text) {
    writeText(sheet, text + " WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    std::vector<std::string> errors;
    const auto tracks = cue::entriesFromCueSheet(sheet, errors, fake.probe());
    return tracks.empty() ? (errors.empty() ? std::string("?") : errors.front()) : tracks.front().path;
  };
  fake.add(dir.file("album.mp3"), {44100, 44100, ""});
  EXPECT_EQ(firstPath("FILE \"album.wav\""), dir.file("album.mp3"));
  fake.add(dir.file("album.WV"), {44100, 44100, ""});
  EXPECT_EQ(firstPath("FILE \"album.wav\""), dir.file("album.WV"));
  fake.add(dir.file("album.flac"), {44100, 44100, ""});
  EXPECT_EQ(firstPath("FILE \"album.wav\""), dir.file("album.flac"));
  fake.add(dir.file("album.wav"), {44100, 44100, ""});
  EXPECT_EQ(firstPath("FILE \"album.wav\""), dir.file("album.wav"));
  fake.add(dir.file("caf\u00e9.flac"), {44100, 44100, ""});
  EXPECT_EQ(firstPath("FILE \"caf\xe9.wav\""), dir.file("caf\u00e9.flac"));
  EXPECT_EQ(firstPath("FILE \"th\xe9.wav\""), sheet + ", line 2: track 01 is in \"th\u00e9.wav\": no such file");
}

}  // namespace
