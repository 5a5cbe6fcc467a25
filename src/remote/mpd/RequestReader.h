// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mpd {

// One command as it arrived: its words, or why its line could not be split.
struct Command {
  std::vector<std::string> words;  // words[0] is the name when tokenizeError is empty
  std::string tokenizeError;
  const std::string& name() const;
};

// What a client asked for in one go: a single command, or the commands of a
// command list (answered "list_OK" after each in ok mode).
struct Request {
  enum class Mode { Single, List, ListOk };
  Mode mode = Mode::Single;
  std::vector<Command> commands;
};

// Cuts a client's bytes into requests, within the server's bounds: a line
// longer than maxLine, or a command list whose lines add up to more than
// maxListBytes, ends the connection (the client is told why first).
class RequestReader {
 public:
  enum class Status { NeedMore, Ready, LineTooLong, ListTooLarge };

  RequestReader(std::size_t maxLine, std::size_t maxListBytes) : maxLine_(maxLine), maxListBytes_(maxListBytes) {}
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole request, when one has arrived.
  Status next(Request& out);
  std::size_t buffered() const { return buffer_.size() - consumed_; }

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;
  std::size_t maxLine_;
  std::size_t maxListBytes_;
  bool inList_ = false;
  std::size_t listBytes_ = 0;
  Request list_;
};

}  // namespace mpd
