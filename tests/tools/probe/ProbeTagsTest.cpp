// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-probe's tags against ffprobe's reading of the same files: one file
// per format and tag flavour, made by the encoders or by the fixture writers.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/id3/Id3Writer.h"

namespace {

using probetest::capture;
using probetest::haveTool;
using probetest::probe;
using probetest::run;
using Tags = std::map<std::string, std::string>;

// Every "tags" object of ffprobe's JSON, merged (format after streams, so the
// format's win). Tag values are always JSON strings.
Tags ffprobeTags(const std::string& json) {
  Tags out;
  auto readString = [&](std::size_t& at) {
    std::string s;
    for (++at; at < json.size() && json[at] != '"'; ++at) {
      if (json[at] != '\\' || at + 1 >= json.size()) {
        s += json[at];
        continue;
      }
      const char e = json[++at];
      if (e == 'n')
        s += '\n';
      else if (e == 't')
        s += '\t';
      else if (e == 'u') {
        // Only controls are escaped this way by ffprobe.
        s += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16));
        at += 4;
      } else {
        s += e;
      }
    }
    ++at;
    return s;
  };
  // Each "tags" object is read key by key until its closing '}'; a '}' inside a value is skipped
  // because readString consumes whole strings, and the outer search resumes where the object
  // ended.
  for (auto at = json.find("\"tags\": {"); at != std::string::npos; at = json.find("\"tags\": {", at)) {
    at = json.find('{', at) + 1;
    while (at < json.size()) {
      at = json.find_first_of("\"}", at);
      if (at == std::string::npos || json[at] == '}') break;
      const std::string key = readString(at);
      // Skips the colon to the value's opening quote, which holds because tag values are strings.
      at = json.find('"', json.find(':', at));
      out[key] = readString(at);
    }
  }
  return out;
}

// Splits each line at its first '='; later duplicates overwrite earlier ones.
Tags keyValues(const std::string& text) {
  Tags out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Our field, then ffprobe's names for it.
const std::vector<std::pair<std::string, std::vector<std::string>>> kFields = {
    {"title", {"title"}},       {"artist", {"artist"}},
    {"album", {"album"}},       {"albumArtist", {"album_artist", "ALBUM ARTIST"}},
    {"trackNumber", {"track"}}, {"discNumber", {"disc"}},
    {"date", {"date"}},         {"genre", {"genre"}},
    {"composer", {"composer"}},
};

// Names are tried in order and compared without case over their full length, so "album_artist" is
// preferred to "ALBUM ARTIST"; an empty result means ffprobe reports no such tag.
std::string ffprobeValue(const Tags& tags, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    for (const auto& [key, value] : tags) {
      if (key.size() == name.size() && ::strncasecmp(key.c_str(), name.c_str(), key.size()) == 0) return value;
    }
  }
  return {};
}

// ffprobe joins repeated values with a bare ';'.
std::string ffprobeJoin(std::string s) {
  // Turns "One; Two" into "One;Two"; the search restarts at the kept ';', which is now followed by
  // the next value.
  for (auto at = s.find("; "); at != std::string::npos; at = s.find("; ", at)) s.erase(at + 1, 1);
  return s;
}

// Appended to each ffmpeg-made source so every one carries the same nine values.
const char* const kMeta =
    "-metadata title=Title -metadata artist=Artist -metadata album=Album -metadata album_artist=Band "
    "-metadata track=3/12 -metadata disc=1/2 -metadata date=1999 -metadata genre=Rock -metadata composer=Writer";

// fields counts the non-empty ffprobe values expectSame must find.
struct Source {
  const char* name;
  std::string make;  // shell command writing $OUT from $IN
  int fields;        // how many of our fields ffprobe reports for it
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// Built on each call; ff is the common ffmpeg command with kMeta, and each source adds its own
// options and output.
std::vector<Source> sources() {
  const std::string ff = std::string("ffmpeg -v error -y -i $IN ") + kMeta;
  return {
      {"id3v23_lame.mp3",
       "lame --quiet --id3v2-only --tt Title --ta Artist --tl Album --ty 1999 --tn 3/12 --tg Pop "
       "--tv TPE2=Band --tv TPOS=1/2 --tv TCOM=Writer $IN $OUT",
       9},
      // A numbered genre, resolved to its name by both readers.
      {"id3v24_ffmpeg.mp3", ff + " -metadata genre='(13)' -id3v2_version 4 $OUT", 9},
      {"vorbis.flac",
       "flac -s -f -T TITLE=Title -T ARTIST=One -T ARTIST=Two -T ALBUM=Album -T 'ALBUM ARTIST=Band' "
       "-T TRACKNUMBER=3 -T DISCNUMBER=1 -T DATE=1999-04-01 -T GENRE=Jazz -T COMPOSER=Writer -o $OUT $IN",
       9},
      {"ilst_alac.m4a", ff + " -c:a alac $OUT", 9},
      {"info.wav", ff + " $OUT", 6},
      {"id3.aiff", ff + " -write_id3v2 1 $OUT", 9},
  };
}

class ProbeTagsTest : public ::testing::TestWithParam<Source> {
 protected:
  // All five tools are needed; the shared 0.1 s input is made once, and clearing it on failure
  // makes SetUp skip every test.
  static void SetUpTestSuite() {
    if (!haveTool("ffprobe") || !haveTool("ffmpeg") || !haveTool("sox") || !haveTool("lame") || !haveTool("flac"))
      return;
    dir = new fixtures::TempDir();
    input = dir->file("in.wav");
    if (run("sox -n -r 44100 -b 16 -c 2 " + input + " synth 0.1 sine 440") != 0) input.clear();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (dir == nullptr || input.empty()) GTEST_SKIP() << "ffmpeg, ffprobe, sox, lame and flac are needed";
  }

  // Same placeholder substitution as the reference test, with $IN standing for the shared input.
  static std::string make(const Source& s) {
    const std::string out = dir->file(s.name);
    std::string command = s.make;
    for (auto [key, value] : {std::pair<std::string, std::string>{"$OUT", out}, {"$IN", input}}) {
      for (auto at = command.find(key); at != std::string::npos; at = command.find(key, at + value.size()))
        command.replace(at, key.size(), value);
    }
    EXPECT_EQ(run(command), 0) << command;
    return out;
  }

  // LC_ALL sets the probe's locale, which decides how some text is converted; C.UTF-8 unless a
  // test asks otherwise.
  static Tags ours(const std::string& file, const char* locale = "C.UTF-8") {
    return keyValues(capture(std::string("LC_ALL=") + locale + " '" + probe() + "' info '" + file + "'"));
  }

  // Both the format and the stream sections are requested, since a format keeps its tags in
  // either.
  static Tags reference(const std::string& file) {
    return ffprobeTags(capture("ffprobe -v error -show_format -show_streams -of json '" + file + "'"));
  }

  // Every field must be present in our output, even when empty; the count of non-empty ffprobe
  // values must equal fields, so two empty values cannot pass for a fixture that lost its tags.
  static void expectSame(const std::string& file, int fields) {
    const Tags got = ours(file);
    const Tags want = reference(file);
    int reported = 0;
    for (const auto& [field, names] : kFields) {
      ASSERT_EQ(got.count(field), 1u) << field << " missing from quelda-probe info";
      const std::string expected = ffprobeValue(want, names);
      reported += expected.empty() ? 0 : 1;
      EXPECT_EQ(ffprobeJoin(got.at(field)), expected) << field;
    }
    EXPECT_EQ(reported, fields) << "the fixture does not carry the tags it should";
  }

  static fixtures::TempDir* dir;
  static std::string input;
};

fixtures::TempDir* ProbeTagsTest::dir = nullptr;
std::string ProbeTagsTest::input;

// One test per source: make the file, then compare every field with ffprobe.
TEST_P(ProbeTagsTest, EveryFieldAsFfprobeReadsIt) { expectSame(make(GetParam()), GetParam().fields); }

// Dots become underscores, e.g. "id3v23_lame.mp3" becomes "id3v23_lame_mp3".
INSTANTIATE_TEST_SUITE_P(Formats, ProbeTagsTest, ::testing::ValuesIn(sources()), [](const auto& p) {
  std::string name = p.param.name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
});

TEST_F(ProbeTagsTest, DsfWithId3AsFfprobeReadsIt) {
  namespace id3 = fixtures::id3;
  // Each text frame body is built with encoding byte 3 from the ASCII string.
  auto text = [](const std::string& s) { return id3::textBody(3, id3::ascii(s)); };
  fixtures::dsd::DsfOptions o;
  // A version 4 tag with all nine fields, the genre given as the number "(8)".
  o.id3 = id3::tag(4, {{"TIT2", text("Title")},
                       {"TPE1", text("Artist")},
                       {"TALB", text("Album")},
                       {"TPE2", text("Band")},
                       {"TRCK", text("3/12")},
                       {"TPOS", text("1/2")},
                       {"TDRC", text("1999-04-01")},
                       {"TCON", text("(8)")},
                       {"TCOM", text("Writer")}});
  const std::string file = dir->file("id3.dsf");
  fixtures::writeFile(file, fixtures::dsd::dsf(o).file);
  expectSame(file, 9);
}

// UTF-16 text with the seven characters a CP932 system spells differently:
// as written everywhere but under a CP932 charset.
TEST_F(ProbeTagsTest, Utf16TextAsWrittenUnlessTheCharsetIsCp932) {
  // The seven characters as written, and on the next line the spellings a CP932 charset gives
  // them, in the same order.
  const std::string seven = "\u2014\u301C\u2016\u2212\u00A2\u00A3\u00AC";
  const std::string cp932 = "\u2015\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2";
  const std::string file = dir->file("utf16.mp3");
  ASSERT_EQ(run("ffmpeg -v error -y -i " + input + " -id3v2_version 3 -metadata 'title=A" + seven +
                "' -metadata 'artist=" + seven + "' " + file),
            0);
  // Checks that ffmpeg wrote a non-empty file before its tags are read.
  ASSERT_NE(fixtures::readFile(file).size(), 0u);
  // ffprobe confirms the title is stored exactly as written.
  EXPECT_EQ(reference(file).at("title"), "A" + seven);
  // UTF-8, Japanese UTF-8 and Latin-1 locales must all leave the text as written.
  for (const char* locale : {"C.UTF-8", "ja_JP.UTF-8", "en_US.ISO-8859-1"}) {
    const Tags got = ours(file, locale);
    EXPECT_EQ(got.at("title"), "A" + seven) << locale;
    EXPECT_EQ(got.at("artist"), seven) << locale;
  }
  // Only under a Shift JIS locale are the seven characters replaced by their CP932 spellings.
  const Tags sjis = ours(file, "ja_JP.SJIS");
  EXPECT_EQ(sjis.at("title"), "A" + cp932);
  EXPECT_EQ(sjis.at("artist"), cp932);
}

}  // namespace
