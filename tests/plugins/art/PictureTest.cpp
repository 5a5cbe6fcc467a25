// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures from every container we read them from: files made by Debian's
// encoders where one writes the container, our fixture writers elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/id3/Id3Writer.h"
#include "plugins/common/art/CoverFile.h"
#include "plugins/common/art/EmbeddedPicture.h"
#include "plugins/common/art/Id3Picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace id3 = fixtures::id3;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
bool haveTool(const std::string& name) { return run("command -v " + name) == 0; }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Stand-ins for image bytes: the reader never decodes them, and a distinct
// pattern per picture shows which one came back.
Bytes imageBytes(std::uint8_t seed, std::size_t n = 300) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  b[0] = 0xFF;  // a false sync right at the start matters for unsynchronised tags
  b[1] = 0xE0;
  return b;
}

// encoding, MIME, picture type, description (ISO-8859-1), data
Bytes apicBody(std::uint8_t type, const Bytes& data, const std::string& mime = "image/jpeg",
               const Bytes& description = id3::ascii("cover")) {
  return cat({{0}, id3::ascii(mime), {0}, {type}, description, {0}, data});
}

TEST(Id3Picture, FramesOfEachVersionAndFlavour) {
  const Bytes front = imageBytes(1);
  const Bytes back = imageBytes(2);
  // UTF-16 description: the terminator is two zero bytes, and a single zero
  // inside the text must not end it early.
  const Bytes wideDescription =
      cat({{1}, id3::ascii("image/png"), {0}, {3}, id3::utf16(u"\u0100A", false, true), {0, 0}, front});
  struct Case {
    const char* name;
    Bytes tag;
    Bytes expected;
    std::string mime;
  };
  const std::vector<Case> cases = {
      {"v2.3 front after back", id3::tag(3, {{"APIC", apicBody(4, back)}, {"APIC", apicBody(3, front)}}), front,
       "image/jpeg"},
      {"v2.3 back only", id3::tag(3, {{"TIT2", id3::textBody(0, id3::ascii("x"))}, {"APIC", apicBody(4, back)}}), back,
       "image/jpeg"},
      {"v2.4 UTF-16 description", id3::tag(4, {{"APIC", wideDescription}}, 16), front, "image/png"},
      {"v2.2 PIC", id3::tag(2, {{"PIC", cat({{0}, id3::ascii("PNG"), {3}, {0}, front})}}), front, "image/png"},
  };
  for (const Case& c : cases) {
    const art::Picture p = art::pickFront(art::id3Pictures(c.tag));
    EXPECT_EQ(p.data, c.expected) << c.name;
    EXPECT_EQ(p.mimeType, c.mime) << c.name;
  }
}

TEST(Id3Picture, UnsynchronisedTagsAreRestored) {
  const Bytes data = imageBytes(5);
  Bytes body = apicBody(3, data);
  Bytes unsynced;
  for (std::size_t i = 0; i < body.size(); ++i) {
    unsynced.push_back(body[i]);
    if (body[i] == 0xFF && i + 1 < body.size() && (body[i + 1] == 0 || body[i + 1] >= 0xE0)) unsynced.push_back(0);
  }
  // v2.3: the tag header's flag covers everything after the header.
  Bytes v23 = id3::tag(3, {{"APIC", unsynced}}, 0, 0x80);
  // The frame size is counted before unsynchronisation in v2.3.
  v23 = cat({Bytes(v23.begin(), v23.begin() + 10),
             {'A', 'P', 'I', 'C'},
             {0, 0, static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())},
             {0, 0},
             unsynced});
  const std::size_t tagSize = v23.size() - 10;
  const Bytes size = id3::syncsafe(static_cast<std::uint32_t>(tagSize));
  std::copy(size.begin(), size.end(), v23.begin() + 6);
  EXPECT_EQ(art::pickFront(art::id3Pictures(v23)).data, data);

  // v2.4: per frame, with a data length indicator ahead of the body.
  Bytes frame = id3::frame(4, "APIC", cat({id3::syncsafe(static_cast<std::uint32_t>(body.size())), unsynced}),
                           static_cast<std::uint32_t>(4 + unsynced.size()));
  frame[8] = 0;
  frame[9] = 0x03;  // unsynchronised, data length indicator
  Bytes v24 = cat({{'I', 'D', '3', 4, 0, 0}, id3::syncsafe(static_cast<std::uint32_t>(frame.size())), frame});
  EXPECT_EQ(art::pickFront(art::id3Pictures(v24)).data, data);
}

TEST(Id3Picture, DamagedFramesGiveNothing) {
  const Bytes data = imageBytes(9);
  // A frame size running past the tag, a body without the description's end,
  // an unknown text encoding.
  const Bytes tooLong =
      cat({{'I', 'D', '3', 3, 0, 0}, id3::syncsafe(20), id3::frame(3, "APIC", apicBody(3, data), 5000)});
  const Bytes noTerminator = id3::tag(3, {{"APIC", cat({{0}, id3::ascii("image/jpeg"), {0}, {3}, id3::ascii("d")})}});
  const Bytes badEncoding = id3::tag(3, {{"APIC", cat({{7}, id3::ascii("image/jpeg"), {0}, {3}, {0}, data})}});
  for (const Bytes& tag : {tooLong, noTerminator, badEncoding})
    EXPECT_TRUE(art::pickFront(art::id3Pictures(tag)).empty());
}

TEST(EmbeddedPicture, DsdContainersCarryId3) {
  fixtures::TempDir dir;
  const Bytes data = imageBytes(11, 2000);
  const Bytes tag = id3::tag(3, {{"TIT2", id3::textBody(0, id3::ascii("t"))}, {"APIC", apicBody(3, data)}});
  fixtures::writeFile(dir.file("a.dsf"), fixtures::dsd::dsf({.id3 = tag}).file);
  fixtures::writeFile(dir.file("b.dff"), fixtures::dsd::dff({.after = {{"ID3 ", tag}}}).file);
  // An odd-sized chunk ahead of the tag: its pad byte must be stepped over.
  fixtures::writeFile(dir.file("c.dff"),
                      fixtures::dsd::dff({.before = {{"COMT", Bytes(3, 'x')}}, .after = {{"ID3 ", tag}}}).file);
  for (const char* name : {"a.dsf", "b.dff", "c.dff"}) {
    const art::Picture p = art::readEmbeddedPicture(dir.file(name));
    EXPECT_EQ(p.data, data) << name;
    EXPECT_EQ(p.mimeType, "image/jpeg") << name;
  }
  // Without a tag there is nothing, and nothing is made up.
  fixtures::writeFile(dir.file("d.dsf"), fixtures::dsd::dsf({}).file);
  EXPECT_TRUE(art::readEmbeddedPicture(dir.file("d.dsf")).empty());
}

// The encoders write the containers; the picture must come back byte for byte.
class EncodedPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("ffmpeg") || !haveTool("lame") || !haveTool("flac") || !haveTool("metaflac"))
      GTEST_SKIP() << "ffmpeg, lame, flac and metaflac are needed";
    wav_ = dir_.file("tone.wav");
    jpeg_ = dir_.file("picture.jpg");
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 -ac 2 " + wav_), 0);
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " + jpeg_), 0);
  }
  fixtures::TempDir dir_;
  std::string wav_;
  std::string jpeg_;
};

TEST_F(EncodedPicture, Mp3FlacAndMp4) {
  const Bytes jpeg = fixtures::readFile(jpeg_);
  ASSERT_FALSE(jpeg.empty());
  const std::string mp3 = dir_.file("a.mp3");
  const std::string flac = dir_.file("a.flac");
  const std::string m4a = dir_.file("a.m4a");
  ASSERT_EQ(run("lame --quiet --ti " + jpeg_ + " " + wav_ + " " + mp3), 0);
  ASSERT_EQ(run("flac -s -f -o " + flac + " " + wav_), 0);
  ASSERT_EQ(run("metaflac --import-picture-from=" + jpeg_ + " " + flac), 0);
  ASSERT_EQ(run("ffmpeg -v error -y -i " + wav_ + " -i " + jpeg_ +
                " -map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic " + m4a),
            0);
  for (const std::string& path : {mp3, flac, m4a}) {
    const art::Picture p = art::readPictureFor(path);
    EXPECT_EQ(p.data, jpeg) << path;
    EXPECT_EQ(p.mimeType, "image/jpeg") << path;
  }
}

TEST_F(EncodedPicture, CoverFileBesideTheAudio) {
  const std::string flac = dir_.file("b.flac");
  ASSERT_EQ(run("flac -s -f -o " + flac + " " + wav_), 0);
  EXPECT_TRUE(art::readPictureFor(flac).empty());

  const Bytes folder = imageBytes(21);
  const Bytes cover = imageBytes(22);
  fixtures::writeFile(dir_.file("Front.PNG"), imageBytes(23));
  fixtures::writeFile(dir_.file("Folder.JPG"), folder);
  art::Picture p = art::readPictureFor(flac);
  EXPECT_EQ(p.data, folder) << "folder ranks above front, in any case";
  EXPECT_EQ(p.mimeType, "image/jpeg");

  fixtures::writeFile(dir_.file("cover.jpg"), cover);
  EXPECT_EQ(art::readPictureFor(flac).data, cover);

  // An embedded picture wins over any file beside it.
  ASSERT_EQ(run("metaflac --import-picture-from=" + jpeg_ + " " + flac), 0);
  EXPECT_EQ(art::readPictureFor(flac).data, fixtures::readFile(jpeg_));
}

TEST(EmbeddedPicture, DamagedFlacAndMp4) {
  fixtures::TempDir dir;
  // A PICTURE block whose data length runs past the block.
  Bytes block = cat({{0, 0, 0, 3},
                     {0, 0, 0, 10},
                     id3::ascii("image/jpeg"),
                     {0, 0, 0, 0},
                     Bytes(16, 0),
                     {0, 0x10, 0, 0},
                     imageBytes(1, 8)});
  const auto n = block.size();
  const Bytes flac =
      cat({id3::ascii("fLaC"), {0x86, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}, block});
  fixtures::writeFile(dir.file("bad.flac"), flac);
  EXPECT_TRUE(art::readEmbeddedPicture(dir.file("bad.flac")).empty());
  // moov claims more bytes than the file has.
  const Bytes mp4 = cat({{0, 0, 0, 16}, id3::ascii("ftypM4A "), {0, 0, 0, 0}, {0, 0x10, 0, 0}, id3::ascii("moov")});
  fixtures::writeFile(dir.file("bad.m4a"), mp4);
  EXPECT_TRUE(art::readEmbeddedPicture(dir.file("bad.m4a")).empty());
  EXPECT_TRUE(art::readPictureFor(dir.file("missing.flac")).empty());
}

}  // namespace
