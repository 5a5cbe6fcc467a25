// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/Tokenizer.h"

namespace mpd {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Reads the command name first, then one argument per loop pass. `out` is cleared up front, so
// after a failure it still holds whatever was read before the error. For example, `add "a b" c`
// gives {"add", "a b", "c"}.
bool tokenize(std::string_view line, std::vector<std::string>& out, std::string& error) {
  out.clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && isSpace(line[i])) ++i;
  const std::size_t nameStart = i;
  while (i < n && isNameChar(line[i])) ++i;
  if (i == nameStart) {
    // A line of nothing but blanks gets "No command given". A line whose first non-blank is not a
    // name character, such as "+play", is malformed.
    error = i < n ? "Malformed command name" : "No command given";
    return false;
  }
  // A name must end at a blank or at the line end, so "play!" is rejected rather than split into
  // "play" and "!".
  if (i < n && !isSpace(line[i])) {
    error = "Malformed command name";
    return false;
  }
  out.emplace_back(line.substr(nameStart, i - nameStart));
  for (;;) {
    while (i < n && isSpace(line[i])) ++i;
    if (i == n) return true;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash as the last character leaves `closed` false, so the line is reported as a
          // quote left open.
          if (i == n) break;
          c = line[i++];
        }
        word.push_back(c);
      }
      if (!closed) {
        error = "Missing closing '\"'";
        return false;
      }
      // `"a"b` is rejected here, while `"a" b` gives two arguments.
      if (i < n && !isSpace(line[i])) {
        error = "Space expected after closing '\"'";
        return false;
      }
    } else {
      while (i < n && !isSpace(line[i])) {
        if (line[i] == '"') {
          error = "Quote inside a word";
          return false;
        }
        word.push_back(line[i++]);
      }
    }
    out.push_back(std::move(word));
  }
}

// Output is read back by tokenize as the same text; for example, a"b becomes "a\"b".
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace mpd
