// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/RequestReader.h"

#include "remote/mpd/Tokenizer.h"

namespace mpd {

const std::string& Command::name() const {
  static const std::string none;
  // A command whose line could not be split has no words, so its name is empty and no handler name
  // matches it.
  return words.empty() ? none : words.front();
}

namespace {

Command parse(std::string_view line) {
  Command c;
  // On a tokenizing error the partial words are dropped; only the error text is kept.
  if (!tokenize(line, c.words, c.tokenizeError)) c.words.clear();
  return c;
}

}  // namespace

RequestReader::Status RequestReader::next(Request& out) {
  for (;;) {
    const std::size_t end = buffer_.find('\n', consumed_);
    if (end == std::string::npos) {
      // A partial line already past the limit fails now, without waiting for its newline.
      if (buffer_.size() - consumed_ > maxLine_) return Status::LineTooLong;
      // Keep only what is still to be read.
      buffer_.erase(0, consumed_);
      consumed_ = 0;
      return Status::NeedMore;
    }
    // The limit counts the line without its newline.
    if (end - consumed_ > maxLine_) return Status::LineTooLong;
    std::string_view line(buffer_.data() + consumed_, end - consumed_);
    consumed_ = end + 1;
    // A line ending in CRLF is read the same as one ending in LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (!inList_) {
      if (line == "command_list_begin" || line == "command_list_ok_begin") {
        inList_ = true;
        listBytes_ = 0;
        list_ = Request();
        list_.mode = line == "command_list_begin" ? Request::Mode::List : Request::Mode::ListOk;
        // The begin line opens the list but is not itself a command.
        continue;
      }
      out = Request();
      out.commands.push_back(parse(line));
      return Status::Ready;
    }
    // The end line returns the list even when it holds no commands.
    if (line == "command_list_end") {
      inList_ = false;
      out = std::move(list_);
      list_ = Request();
      return Status::Ready;
    }
    // Each line counts its newline too: "status" adds 7 bytes.
    listBytes_ += line.size() + 1;
    if (listBytes_ > maxListBytes_) return Status::ListTooLarge;
    list_.commands.push_back(parse(line));
  }
}

}  // namespace mpd
