// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a client might send them: cut into requests under small bounds,
// every word read as each kind of argument, and quoted back without change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "remote/mpd/Ack.h"
#include "remote/mpd/Arguments.h"
#include "remote/mpd/Permissions.h"
#include "remote/mpd/RequestReader.h"
#include "remote/mpd/Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mpd::RequestReader reader(256, 1024);
  // Fed in two pieces, as reads split a stream.
  reader.feed(bytes.substr(0, size / 2));
  mpd::Request request;
  for (int round = 0; round < 2; ++round) {
    mpd::RequestReader::Status status;
    while ((status = reader.next(request)) == mpd::RequestReader::Status::Ready) {
      for (const mpd::Command& command : request.commands) {
        if (!command.tokenizeError.empty()) {
          (void)mpd::formatAck({mpd::AckCode::Arg, command.tokenizeError}, 0, "");
          continue;
        }
        if (command.words.empty()) __builtin_trap();
        std::string line = command.name();
        for (std::size_t i = 1; i < command.words.size(); ++i) {
          const std::string& word = command.words[i];
          int n = 0, start = 0, end = 0;
          bool b = false;
          double s = 0;
          (void)mpd::parseInt(word, n);
          (void)mpd::parseBool(word, b);
          (void)mpd::parseSeconds(word, s);
          if (!mpd::parseRange(word, start, end) && (start < 0 || (end >= 0 && end < start))) __builtin_trap();
          (void)mpd::parsePermissions(word);
          line += " " + mpd::quote(word);
        }
        std::vector<std::string> again;
        std::string error;
        if (!mpd::tokenize(line, again, error) || again != command.words) __builtin_trap();
      }
    }
    if (status != mpd::RequestReader::Status::NeedMore) break;
    if (round == 0) reader.feed(bytes.substr(size / 2));
  }
  return 0;
}
