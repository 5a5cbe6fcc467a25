// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/id3/Id3Writer.h"
#include "platform/file/File.h"
#include "platform/text/AnsiCodePage.h"
#include "plugins/common/id3v2/Id3v2Reader.h"

namespace {

using fixtures::id3::Bytes;
using fixtures::id3::Frame;
namespace id3 = fixtures::id3;

// The bytes are in the Shift JIS code page; decoding them goes through the ANSI code page that
// SetUpTestSuite selects.
const Bytes kShiftJisNihongo = {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA};  // 日本語
// This is the UTF-8 result that the UTF-8, UTF-16 and code-page cases below must all produce.
const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// This is one parameterised case. It holds the tag bytes, the code readTag must return, and the
// four fields expected afterwards. The test treats an empty expected title as "keep", meaning the
// field must be left untouched.
struct TagCase {
  const char* name;
  Bytes tag;
  ErrorCode result;
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
};

// GoogleTest prints a failing parameter with this function, so a failure shows the case name
// rather than a dump of the tag bytes.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// The parts are joined in the given order, so the list reads like the byte layout of the file.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// This builds a 10-byte tag header: "ID3", the major version, a zero revision byte, the flags, and
// the size in syncsafe form. The size counts only what follows the header, as
// Id3v2Header.LeavesFilePositionedAfterHeader shows with size 4 and position 10.
Bytes header(int major, std::uint8_t flags, std::uint32_t size) {
  return cat({{'I', 'D', '3', static_cast<std::uint8_t>(major), 0, flags}, id3::syncsafe(size)});
}

// The cases cover each text encoding and how one bad frame is handled. Some leave a single field
// alone while the walk goes on. Some stop with an error and keep what was already read. The rest
// are refused at the header.
std::vector<TagCase> cases() {
  const Bytes t = id3::textBody(0, id3::ascii("Title"));
  std::vector<TagCase> c;
  c.push_back({"v23AllFourExactFill",
               id3::tag(3, {{"TIT2", t},
                            {"TPE1", id3::textBody(0, id3::ascii("Artist"))},
                            {"TALB", id3::textBody(0, id3::ascii("Album"))},
                            {"TPE2", id3::textBody(0, id3::ascii("Band"))}}),
               0, "Title", "Artist", "Album", "Band"});
  c.push_back(
      {"v24Utf8", id3::tag(4, {{"TIT2", id3::textBody(3, id3::ascii(kNihongo))}}, 20), 0, kNihongo, "", "", ""});
  c.push_back({"utf16LittleEndianWithMark",
               id3::tag(3, {{"TIT2", id3::textBody(1, id3::utf16(u"\u65E5\u672C\u8A9E", false, true))}}), 0, kNihongo,
               "", "", ""});
  c.push_back({"utf16BigEndianWithMark",
               id3::tag(3, {{"TIT2", id3::textBody(1, id3::utf16(u"\u65E5\u672C\u8A9E", true, true))}}), 0, kNihongo,
               "", "", ""});
  c.push_back({"utf16BigEndianNoMark",
               id3::tag(4, {{"TIT2", id3::textBody(2, id3::utf16(u"\u65E5\u672C\u8A9E", true, false))}}), 0, kNihongo,
               "", "", ""});
  // This uses encoding 0 with non-ASCII bytes. The reader decodes them through the process code
  // page, which is Cp932 for this suite.
  c.push_back(
      {"codePageShiftJis", id3::tag(3, {{"TIT2", id3::textBody(0, kShiftJisNihongo)}}), 0, kNihongo, "", "", ""});
  // The body is a byte order mark followed by a single byte, so the UTF-16 length is odd. The
  // title keeps its preset, and the next frame is still read.
  c.push_back(
      {"oddUtf16LeavesField",
       id3::tag(3, {{"TIT2", id3::textBody(1, {0xFF, 0xFE, 0x41})}, {"TPE1", id3::textBody(0, id3::ascii("A"))}}), 0,
       "keep", "A", "", ""});
  // Encoding byte 4 is not accepted. TIT2 is left alone, and TPE1 after it is still read.
  c.push_back({"unknownEncodingLeavesFieldWalkGoesOn",
               id3::tag(3, {{"TIT2", id3::textBody(4, id3::ascii("x"))}, {"TPE1", id3::textBody(0, id3::ascii("A"))}}),
               0, "keep", "A", "", ""});
  // A frame with an empty body is skipped by its size. It does not end the walk, so TALB is still
  // found.
  c.push_back({"zeroSizeFramePassedOver", id3::tag(3, {{"TIT2", {}}, {"TALB", id3::textBody(0, id3::ascii("B"))}}), 0,
               "keep", "", "B", ""});
  // When a frame ID appears twice, the second value overwrites the first.
  c.push_back({"laterFrameWins", id3::tag(3, {{"TIT2", t}, {"TIT2", id3::textBody(0, id3::ascii("Second"))}}), 0,
               "Second", "", "", ""});
  c.push_back({"shortPaddingNotRead", id3::tag(3, {{"TIT2", t}}, 5), 0, "Title", "", "", ""});
  // The 300-byte picture frame is stepped over using its size field, and the text frame after it
  // is read.
  c.push_back({"otherFramesSkipped", id3::tag(3, {{"APIC", Bytes(300, 0xAB)}, {"TIT2", t}}), 0, "Title", "", "", ""});
  // Version 2.2 uses three-character IDs, and they fill the same four fields as their version 3
  // counterparts.
  c.push_back({"v22Frames",
               id3::tag(2, {{"TT2", t},
                            {"TP1", id3::textBody(0, id3::ascii("Artist"))},
                            {"TAL", id3::textBody(0, id3::ascii("Album"))},
                            {"TP2", id3::textBody(0, id3::ascii("Band"))}}),
               0, "Title", "Artist", "Album", "Band"});
  {
    // A version 3 extended header: its size (6, not counting the size field), then 6 bytes.
    const Bytes ext = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    // Flag 0x40 in the header announces the extended header. The tag size covers the extended
    // header plus the frame, so the reader must step over the 10 extended bytes to reach TIT2.
    const Bytes frame = id3::frame(3, "TIT2", t, static_cast<std::uint32_t>(t.size()));
    c.push_back({"extendedHeaderSkipped",
                 cat({header(3, 0x40, static_cast<std::uint32_t>(ext.size() + frame.size())), ext, frame}), 0, "Title",
                 "", "", ""});
  }
  {
    // The body of TPE1 is 2 bytes, the encoding byte plus "A", so the frame is well formed. TIT2
    // then claims 1000 bytes, which runs past the tag end. The result is InvalidTag, but the
    // artist already read stays set and the title keeps its preset.
    const Bytes good = id3::frame(3, "TPE1", id3::textBody(0, id3::ascii("A")), 2);
    const Bytes bad = id3::frame(3, "TIT2", t, 1000);
    c.push_back({"frameBeyondTagIsInvalidFieldsKept",
                 cat({header(3, 0, static_cast<std::uint32_t>(good.size() + bad.size())), good, bad}),
                 id3v2::InvalidTag, "keep", "A", "", ""});
  }
  // The header claims 100000 bytes, but the file holds far fewer. The tag is refused before any
  // frame is read.
  c.push_back({"tagBeyondFileIsInvalid", cat({header(3, 0, 100000), id3::frame(3, "TIT2", t, 6)}), id3v2::InvalidTag,
               "keep", "", "", ""});
  // A wrong magic gives InvalidHeader. This is a different code from the InvalidTag returned for
  // an ID3 header with bad contents.
  c.push_back({"notId3", cat({{'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0}}), ErrorCodes::InvalidHeader, "keep", "", "", ""});
  c.push_back({"version5Refused", header(5, 0, 0), id3v2::InvalidTag, "keep", "", "", ""});
  // A version 4 tag with size 0 succeeds and changes nothing.
  c.push_back({"emptyTag", header(4, 0, 0), 0, "keep", "", "", ""});
  return c;
}

class Id3v2ReaderTest : public ::testing::TestWithParam<TagCase> {
 protected:
  // This runs once before every case of the suite. It makes encoding 0 bytes decode as Shift JIS,
  // which the codePageShiftJis case depends on.
  static void SetUpTestSuite() { platform::setAnsiCodePage(platform::CodePage::Cp932); }
};

TEST_P(Id3v2ReaderTest, ReadsTheFourFieldsOrStopsCleanly) {
  const TagCase& tc = GetParam();
  fixtures::TempDir dir;
  const std::string path = dir.file("tag.bin");
  // A tag is always followed by something in a real container.
  fixtures::writeFile(path, cat({{'x', 'y'}, tc.tag, Bytes(4, 0x55)}));
  platform::File file;
  ASSERT_TRUE(file.open(path));
  // Two junk bytes come before the tag, so this checks that readTag starts from the current file
  // position rather than from offset 0.
  ASSERT_TRUE(file.seek(2));
  audioTagInfo_t tags;
  // A preset title shows whether the reader wrote the field. The other three fields start empty,
  // and the cases compare them directly.
  tags.title = "keep";
  const ErrorCode result = id3v2::readTag(file, tags);
  EXPECT_EQ(result, tc.result);
  EXPECT_EQ(tags.title, tc.title.empty() ? "keep" : tc.title);
  EXPECT_EQ(tags.artist, tc.artist);
  EXPECT_EQ(tags.album, tc.album);
  EXPECT_EQ(tags.albumArtist, tc.albumArtist);
}

// Each instance is named after its case, so failures read as
// Tags/Id3v2ReaderTest.ReadsTheFourFieldsOrStopsCleanly/<name>.
INSTANTIATE_TEST_SUITE_P(Tags, Id3v2ReaderTest, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

struct FullCase {
  const char* name;
  Bytes tag;
  audioTagInfo_t expected;
};

// The tag sits at offset 0 with four filler bytes after it. readTag must succeed with code 0. The
// temporary directory is removed on return, once the fields have been copied out.
audioTagInfo_t readAll(const Bytes& tag) {
  fixtures::TempDir dir;
  fixtures::writeFile(dir.file("t"), cat({tag, Bytes(4, 0x55)}));
  platform::File file;
  audioTagInfo_t tags;
  EXPECT_TRUE(file.open(dir.file("t")));
  EXPECT_EQ(id3v2::readTag(file, tags), 0u);
  return tags;
}

// Only these nine fields are compared. Any other member of audioTagInfo_t is not checked.
void expectTags(const audioTagInfo_t& got, const audioTagInfo_t& want) {
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.artist, want.artist);
  EXPECT_EQ(got.album, want.album);
  EXPECT_EQ(got.albumArtist, want.albumArtist);
  EXPECT_EQ(got.trackNumber, want.trackNumber);
  EXPECT_EQ(got.discNumber, want.discNumber);
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.genre, want.genre);
  EXPECT_EQ(got.composer, want.composer);
}

// The same nine values are written as frames for versions 2.2, 2.3 and 2.4, and every version must
// yield the same fields.
TEST(Id3v2Fields, EveryFieldInEachVersion) {
  auto text = [](const std::string& s) { return id3::textBody(0, id3::ascii(s)); };
  audioTagInfo_t all;
  all.title = "T";
  all.artist = "A";
  all.album = "Al";
  all.albumArtist = "AA";
  all.trackNumber = "3/12";
  all.discNumber = "1/2";
  all.date = "1999";
  all.genre = "Pop";
  all.composer = "C";
  const std::vector<std::string> v23 = {"TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TPOS", "TYER", "TCON", "TCOM"};
  const std::vector<std::string> v22 = {"TT2", "TP1", "TAL", "TP2", "TRK", "TPA", "TYE", "TCO", "TCM"};
  // The values line up by index with both ID lists. The genre is written as "(13)" and is expected
  // back as the name "Pop" in the all record.
  const std::vector<std::string> values = {"T", "A", "Al", "AA", "3/12", "1/2", "1999", "(13)", "C"};
  for (int major : {2, 3, 4}) {
    SCOPED_TRACE(major);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::string id = major == 2 ? v22[i] : v23[i];
      // Version 2.4 carries the date in TDRC rather than TYER.
      if (major == 4 && id == "TYER") id = "TDRC";
      frames.push_back({id, text(values[i])});
    }
    expectTags(readAll(id3::tag(major, frames, 16)), all);
  }
}

// Each expected record starts default-constructed, so every field other than the one set must stay
// empty.
TEST(Id3v2Fields, ListsAreJoinedAndGenresNamed) {
  const std::string nul(1, '\0');
  const FullCase cases[] = {
      {"utf8 list with terminator",
       id3::tag(4, {{"TPE1", id3::textBody(3, id3::ascii("One" + nul + "Two" + nul))}}),
       [] {
         audioTagInfo_t t;
         // Values separated by NUL are joined with "; ". The trailing terminator does not add an
         // empty entry.
         t.artist = "One; Two";
         return t;
       }()},
      // The second value of a UTF-16 list may leave out its mark.
      {"utf16 list, second without mark",
       id3::tag(4, {{"TCOM", id3::textBody(1, cat({id3::utf16(u"\u65E5", false, true), {0, 0},
                                                   id3::utf16(u"B", false, false)}))}}),
       [] {
         audioTagInfo_t t;
         t.composer = "\xE6\x97\xA5; B";
         return t;
       }()},
      {"numeric genres, refinement, escape",
       id3::tag(3, {{"TCON", id3::textBody(0, id3::ascii("(17)(6)"))}}),
       [] {
         audioTagInfo_t t;
         // Each parenthesised number is replaced by its genre name, and the names are joined like
         // a list.
         t.genre = "Rock; Grunge";
         return t;
       }()},
      {"refinement wins", id3::tag(3, {{"TCON", id3::textBody(0, id3::ascii("(4)Eurodisco"))}}),
       [] {
         audioTagInfo_t t;
         // Text after the numbers replaces the numbered genre instead of being added to it.
         t.genre = "Eurodisco";
         return t;
       }()},
      {"v2.4 bare numbers and remix",
       id3::tag(4, {{"TCON", id3::textBody(3, id3::ascii("8" + nul + "(RX)" + nul + "((Live)"))}}),
       [] {
         audioTagInfo_t t;
         // A bare number in a 2.4 list is looked up as well. "(RX)" becomes "Remix". A doubled
         // "((" stands for a literal parenthesis, so "((Live)" comes out as "(Live)".
         t.genre = "Jazz; Remix; (Live)";
         return t;
       }()},
      {"out of range number kept", id3::tag(4, {{"TCON", id3::textBody(3, id3::ascii("(999)"))}}),
       [] {
         audioTagInfo_t t;
         // A number with no genre name stays exactly as written, brackets included.
         t.genre = "(999)";
         return t;
       }()},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectTags(readAll(c.tag), c.expected);
  }
}

// What taggers do to keep false MPEG sync words out of a tag: a zero after
// every 0xFF that is followed by 0xE0 or more, or by zero.
Bytes unsynchronised(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    // A 0xFF at the very end of the data also gets a zero after it, because i + 1 == in.size() is
    // tested first. That same test also keeps in[i + 1] in range.
    if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] >= 0xE0 || in[i + 1] == 0)) out.push_back(0);
  }
  return out;
}

Bytes zlibPacked(const Bytes& in) {
  // compressBound sizes the buffer for the worst case. compress then lowers size to the bytes
  // actually written, and resize trims to that.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, in.data(), static_cast<uLong>(in.size())), Z_OK);
  out.resize(size);
  return out;
}

// This gives four bytes, most significant first. It is the plain, non-syncsafe form that version 3
// uses for the extended header size and for the decompressed size placed before a compressed body.
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// A version 3 or 4 frame with its format flags byte set; the size field is the body's length.
Bytes flaggedFrame(int major, const std::string& id, std::uint8_t formatFlags, const Bytes& body) {
  Bytes f = id3::frame(major, id, body, static_cast<std::uint32_t>(body.size()));
  // A version 3 or 4 frame header is a 4-byte ID, a 4-byte size and two flag bytes, so index 9 is
  // the second flag byte. Flags set here are not reflected in the size, which still covers only
  // the body.
  f[9] = formatFlags;
  return f;
}

// "Unsync ÿà Title" in UTF-16 with its mark: both the mark and ÿ hold a 0xFF.
TEST(Id3v2Flags, UnsynchronisationCompressionAndFrameExtrasAreUndone) {
  const std::string want = "Unsync \xC3\xBF\xC3\xA0 Title";
  const Bytes text = id3::textBody(1, id3::utf16(u"Unsync \u00FF\u00E0 Title", false, true));
  const Bytes artist = id3::textBody(0, id3::ascii("Next"));
  // The packed data covers the whole text body, including its encoding byte. The plain length
  // textSize goes in front of it wherever the case expects a decompressed size.
  const Bytes packed = zlibPacked(text);
  const auto textSize = static_cast<std::uint32_t>(text.size());
  const Bytes plainArtist = id3::frame(3, "TPE1", artist, static_cast<std::uint32_t>(artist.size()));
  const Bytes plainArtist4 = id3::frame(4, "TPE1", artist, static_cast<std::uint32_t>(artist.size()));
  // The header size is the content length, so any unsynchronisation already applied to the content
  // is included in the size.
  const auto whole = [](int major, std::uint8_t flags, const Bytes& content) {
    return cat({header(major, flags, static_cast<std::uint32_t>(content.size())), content});
  };
  // Format flag bits are standard ID3. Version 3 uses 0x80 for compression, 0x40 for encryption
  // and 0x20 for a group byte. Version 2.4 uses 0x40 for a group byte, 0x08 for compression, 0x02
  // for unsynchronisation and 0x01 for a data length indicator. That makes 0x09 compressed with a
  // length and 0x0B the same plus unsynchronised. The size check rejects a declared length of 200
  // MiB, and bytes that zlib cannot inflate make the frame be skipped.
  const struct {
    const char* name;
    Bytes tag;
    std::string title;  // empty: the frame is passed over
  } cases[] = {
      {"v23 whole tag unsynchronised",
       whole(3, 0x80,
             unsynchronised(cat({id3::frame(3, "TIT2", text, static_cast<std::uint32_t>(text.size())), plainArtist}))),
       want},
      {"v24 frame unsynchronised",
       whole(4, 0, cat({flaggedFrame(4, "TIT2", 0x02, unsynchronised(text)), plainArtist4})), want},
      {"v24 tag flag unsynchronises every frame",
       whole(4, 0x80, cat({flaggedFrame(4, "TIT2", 0, unsynchronised(text)), plainArtist4})), want},
      {"v23 compressed", whole(3, 0, cat({flaggedFrame(3, "TIT2", 0x80, cat({be32(textSize), packed})), plainArtist})),
       want},
      {"v24 compressed with data length",
       whole(4, 0, cat({flaggedFrame(4, "TIT2", 0x09, cat({id3::syncsafe(textSize), packed})), plainArtist4})), want},
      {"v24 compressed and unsynchronised",
       whole(
           4, 0,
           cat({flaggedFrame(4, "TIT2", 0x0B, unsynchronised(cat({id3::syncsafe(textSize), packed}))), plainArtist4})),
       want},
      {"v24 grouped", whole(4, 0, cat({flaggedFrame(4, "TIT2", 0x40, cat({{0x07}, text})), plainArtist4})), want},
      {"v23 grouped", whole(3, 0, cat({flaggedFrame(3, "TIT2", 0x20, cat({{0x07}, text})), plainArtist})), want},
      {"v23 encrypted frame passed over",
       whole(3, 0, cat({flaggedFrame(3, "TIT2", 0x40, cat({{0x01}, text})), plainArtist})), ""},
      {"v24 inflated size past the bound",
       whole(4, 0, cat({flaggedFrame(4, "TIT2", 0x09, cat({id3::syncsafe(200u << 20), packed})), plainArtist4})), ""},
      {"v23 damaged compressed frame",
       whole(3, 0, cat({flaggedFrame(3, "TIT2", 0x80, cat({be32(textSize), Bytes(12, 0x42)})), plainArtist})), ""},
      {"v23 extended header",
       whole(3, 0x40,
             cat({be32(6), Bytes(6, 0), id3::frame(3, "TIT2", text, static_cast<std::uint32_t>(text.size())),
                  plainArtist})),
       want},
      {"v24 extended header",
       whole(4, 0x40,
             cat({id3::syncsafe(6),
                  {1, 0},
                  id3::frame(4, "TIT2", text, static_cast<std::uint32_t>(text.size())),
                  plainArtist4})),
       want},
  };
  // Every case ends with a plain TPE1. Reading "Next" proves that a skipped or rebuilt frame still
  // left the walk at the right offset.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const audioTagInfo_t tags = readAll(c.tag);
    EXPECT_EQ(tags.title, c.title);
    EXPECT_EQ(tags.artist, "Next");  // the walk goes on after the frame
  }
}

TEST(Id3v2Sizes, SyncsafeAndPlainReadTheSameBytesDifferently) {
  const std::uint8_t bytes[] = {0x00, 0x00, 0x02, 0x01};
  // As syncsafe, only 7 bits count per byte: 2 × 128 + 1 = 257. Read plainly, the same bytes give
  // 2 × 256 + 1 = 513.
  EXPECT_EQ(id3v2::syncsafeSize(bytes), 257u);
  EXPECT_EQ(id3v2::bigEndian32(bytes), 513u);
}

TEST(Id3v2Sizes, VersionDecidesTheFrameSizeRule) {
  // The body is 257 bytes: a v2.4 tag reads it whole, the same bytes in a v2.3
  // tag claim 513 bytes and run past the tag.
  const Bytes body = id3::textBody(0, Bytes(256, 'a'));
  for (int major : {3, 4}) {
    // The frame is always written in 2.4 form with size 257. Only the tag header's version
    // changes, and that alone decides how the reader interprets the size field.
    const Bytes frame = id3::frame(4, "TIT2", body, 257);
    const Bytes tag = cat({header(major, 0, static_cast<std::uint32_t>(frame.size())), frame});
    fixtures::TempDir dir;
    fixtures::writeFile(dir.file("t"), tag);
    platform::File file;
    ASSERT_TRUE(file.open(dir.file("t")));
    audioTagInfo_t tags;
    const ErrorCode result = id3v2::readTag(file, tags);
    if (major == 4) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(tags.title, std::string(256, 'a'));
    } else {
      // Under version 3 the field reads as 513, which is larger than the 267-byte tag, so the tag
      // is refused.
      EXPECT_EQ(result, id3v2::InvalidTag);
    }
  }
}

TEST(Id3v2Header, LeavesFilePositionedAfterHeader) {
  fixtures::TempDir dir;
  fixtures::writeFile(dir.file("t"), cat({header(3, 0, 4), Bytes(4, 0)}));
  platform::File file;
  ASSERT_TRUE(file.open(dir.file("t")));
  id3v2::TagHeader h;
  // The returned tagSize is the syncsafe header field, not counting the 10 header bytes. The file
  // is left just past the header, ready for the frames or the extended header.
  EXPECT_EQ(id3v2::readTagHeader(file, h), 0u);
  EXPECT_EQ(h.majorVersion, 3u);
  EXPECT_EQ(h.tagSize, 4u);
  EXPECT_EQ(file.position(), 10u);
}

}  // namespace
