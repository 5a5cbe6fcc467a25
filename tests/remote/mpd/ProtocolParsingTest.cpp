// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol's input side: words of a line, requests out of a byte stream,
// permissions and passwords.
#include <gtest/gtest.h>

#include "remote/mpd/Ack.h"
#include "remote/mpd/Arguments.h"
#include "remote/mpd/Permissions.h"
#include "remote/mpd/RequestReader.h"
#include "remote/mpd/Tokenizer.h"

namespace {

using Words = std::vector<std::string>;

// One tokenizer line with either the words it must yield or a fragment of the error message.
struct TokenCase {
  std::string line;
  Words words;        // expected when error is empty
  std::string error;  // a part of the message
};

// Inside double quotes a backslash escapes the next character. Single quotes are ordinary
// characters, and "" yields an empty word. A quoted or hyphenated command name is refused, as is a
// quote that touches a neighbouring word.
TEST(MpdTokenizer, SplitsQuotesAndEscapesAndRefusesMalformedLines) {
  const std::vector<TokenCase> cases = {
      {"status", {"status"}, ""},
      {"  play   3  ", {"play", "3"}, ""},
      {"add \"album/a b.flac\"", {"add", "album/a b.flac"}, ""},
      {R"(add "say \"hi\" \\ there")", {"add", R"(say "hi" \ there)"}, ""},
      {R"(find "" x)", {"find", "", "x"}, ""},
      {"seekcur -1.5", {"seekcur", "-1.5"}, ""},
      {"tagtypes\tenable\tTitle", {"tagtypes", "enable", "Title"}, ""},
      {"add 'single'", {"add", "'single'"}, ""},
      {"", {}, "No command"},
      {"   ", {}, "No command"},
      {"\"status\"", {}, "Malformed command name"},
      {"sta-tus", {}, "Malformed command name"},
      {"add \"open", {}, "Missing closing"},
      {"add \"trailing\\", {}, "Missing closing"},
      {"add \"a\"b", {}, "Space expected"},
      {"add a\"b\"", {}, "Quote inside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Words words;
    std::string error;
    const bool ok = mpd::tokenize(c.line, words, error);
    EXPECT_EQ(ok, c.error.empty()) << error;
    if (ok) {
      EXPECT_EQ(words, c.words);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(MpdTokenizer, QuoteRoundTrips) {
  // Quoting then tokenizing must give back the exact text, including embedded quotes, backslashes
  // and the empty string.
  for (const std::string text : {"plain", "a \"b\" c", "back\\slash", ""}) {
    Words words;
    std::string error;
    ASSERT_TRUE(mpd::tokenize("add " + mpd::quote(text), words, error)) << text;
    EXPECT_EQ(words, (Words{"add", text}));
  }
}

// Drains every complete request. last keeps the status that stopped the loop, NeedMore or an
// error, for the caller to check.
std::vector<mpd::Request> readAll(mpd::RequestReader& reader, mpd::RequestReader::Status& last) {
  std::vector<mpd::Request> out;
  mpd::Request r;
  while ((last = reader.next(r)) == mpd::RequestReader::Status::Ready) out.push_back(r);
  return out;
}

// The first bound is the line length and the second the command-list size, as the next test shows.
// "\r\n" ends a line like "\n".
TEST(MpdRequestReader, CutsRequestsAcrossReadsAndGroupsCommandLists) {
  mpd::RequestReader reader(64, 1024);
  mpd::RequestReader::Status status{};
  reader.feed("sta");
  EXPECT_TRUE(readAll(reader, status).empty());
  EXPECT_EQ(status, mpd::RequestReader::Status::NeedMore);
  // A command_list_begin left open at the end of the feed produces nothing until its end line
  // arrives.
  reader.feed("tus\r\ncommand_list_ok_begin\nplay 1\n\"bad\nping\ncommand_list_end\ncommand_list_begin\n");
  auto requests = readAll(reader, status);
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].mode, mpd::Request::Mode::Single);
  EXPECT_EQ(requests[0].commands[0].words, Words{"status"});
  EXPECT_EQ(requests[1].mode, mpd::Request::Mode::ListOk);
  ASSERT_EQ(requests[1].commands.size(), 3U);
  EXPECT_EQ(requests[1].commands[0].words, (Words{"play", "1"}));
  // A malformed line inside a list is kept, to be answered at its index.
  EXPECT_FALSE(requests[1].commands[1].tokenizeError.empty());
  EXPECT_EQ(requests[1].commands[2].name(), "ping");
  reader.feed("command_list_end\n");
  requests = readAll(reader, status);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].mode, mpd::Request::Mode::List);
  // An empty list is still one request, in plain List mode.
  EXPECT_TRUE(requests[0].commands.empty());
}

TEST(MpdRequestReader, BoundsLineLengthAndCommandListSize) {
  {
    mpd::RequestReader reader(16, 1024);
    // The length error is raised before any newline arrives, so an endless line cannot grow the
    // buffer.
    reader.feed(std::string(17, 'x'));  // no newline yet, already too long
    mpd::Request r;
    EXPECT_EQ(reader.next(r), mpd::RequestReader::Status::LineTooLong);
  }
  {
    mpd::RequestReader reader(16, 1024);
    reader.feed(std::string(16, 'x') + "\n");  // exactly the limit is fine
    mpd::Request r;
    EXPECT_EQ(reader.next(r), mpd::RequestReader::Status::Ready);
  }
  {
    mpd::RequestReader reader(64, 20);
    // The begin line is not counted: four "ping\n" lines make exactly 20 bytes. A fifth exceeds
    // the bound before the list is closed.
    reader.feed("command_list_begin\nping\nping\nping\nping\n");  // 20 bytes: at the bound
    mpd::Request r;
    EXPECT_EQ(reader.next(r), mpd::RequestReader::Status::NeedMore);
    reader.feed("ping\n");
    EXPECT_EQ(reader.next(r), mpd::RequestReader::Status::ListTooLarge);
  }
}

TEST(MpdAck, FormatsCodeIndexCommandAndKeepsOneLine) {
  // The reply reads ACK [code@index] {command} message.
  EXPECT_EQ(mpd::formatAck({mpd::AckCode::NoExist, "No such song"}, 3, "deleteid"),
            "ACK [50@3] {deleteid} No such song\n");
  // A newline inside the message becomes a space, so the reply stays one line.
  EXPECT_EQ(mpd::formatAck({mpd::AckCode::Unknown, "unknown command \"x\ny\""}, 0, ""),
            "ACK [5@0] {} unknown command \"x y\"\n");
}

TEST(MpdArguments, ReadsNumbersBooleansAndRanges) {
  int n = 0;
  // These parsers return true on failure. "+12" is accepted, while overflow, trailing text and
  // fractions are refused.
  EXPECT_FALSE(mpd::parseInt("+12", n));
  EXPECT_EQ(n, 12);
  for (const std::string bad : {"", "1x", "x", "99999999999", "1.5"}) EXPECT_TRUE(mpd::parseInt(bad, n)) << bad;
  bool b = false;
  EXPECT_FALSE(mpd::parseBool("1", b));
  EXPECT_TRUE(b);
  // Only "1"-style values are booleans here; "yes" is refused.
  EXPECT_TRUE(mpd::parseBool("yes", b));
  double s = 0;
  EXPECT_FALSE(mpd::parseSeconds("-2.5", s));
  EXPECT_EQ(s, -2.5);
  // Negative seconds are allowed, but nan is refused.
  EXPECT_TRUE(mpd::parseSeconds("nan", s));
  struct RangeCase {
    std::string text;
    bool ok;
    int start, end;
  };
  // A single number N means N:N+1, and "N:" leaves the end at -1 for open-ended. Reversed,
  // negative or start-less ranges are refused.
  for (const auto& c : std::vector<RangeCase>{{"3", true, 3, 4},
                                              {"2:5", true, 2, 5},
                                              {"4:", true, 4, -1},
                                              {"5:2", false, 0, 0},
                                              {"-1", false, 0, 0},
                                              {":3", false, 0, 0},
                                              {"1:x", false, 0, 0}}) {
    int start = 0;
    int end = 0;
    const bool ok = !mpd::parseRange(c.text, start, end);
    EXPECT_EQ(ok, c.ok) << c.text;
    // Bounds are checked only when the parse was expected to succeed and did.
    if (ok && c.ok) {
      EXPECT_EQ(start, c.start) << c.text;
      EXPECT_EQ(end, c.end) << c.text;
    }
  }
}

TEST(MpdPermissions, ParsesWordsAndChecksPasswords) {
  using namespace mpd::permission;
  // Words are comma-separated with surrounding spaces trimmed. An empty string gives None, and an
  // unknown word such as root is refused.
  EXPECT_EQ(mpd::parsePermissions("read,add"), Read | Add);
  EXPECT_EQ(mpd::parsePermissions(" admin , control "), Admin | Control);
  EXPECT_EQ(mpd::parsePermissions(""), None);
  EXPECT_FALSE(mpd::parsePermissions("read,root"));

  mpd::PasswordTable table;
  // An entry is password@permissions, split at the last '@'. An entry without '@', with an empty
  // password or with an unknown permission word is refused.
  EXPECT_TRUE(table.add("s3cret@read,add,control,admin"));
  EXPECT_TRUE(table.add("user@pass@read"));  // the last '@' separates
  EXPECT_FALSE(table.add("nopermissions"));
  EXPECT_FALSE(table.add("@read"));
  EXPECT_FALSE(table.add("x@fly"));
  EXPECT_EQ(table.check("s3cret"), All);
  EXPECT_EQ(table.check("user@pass"), Read);
  // A prefix, a trailing space, a case change or an extra NUL must each match no entry.
  for (const std::string& wrong :
       std::vector<std::string>{"", "s3cre", "s3cret ", "S3cret", std::string("s3cret\0", 7)})
    EXPECT_FALSE(table.check(wrong)) << wrong;

  EXPECT_TRUE(mpd::constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(mpd::constantTimeEquals("abc", "abd"));
  // A length difference alone makes the strings unequal; a NUL counts as a character through
  // string_view's length.
  EXPECT_FALSE(mpd::constantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(mpd::constantTimeEquals(std::string_view("ab\0", 3), "ab"));
}

}  // namespace
