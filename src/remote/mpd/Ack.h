// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mpd {

// The protocol's error codes, as clients test them.
enum class AckCode {
  NotList = 1,
  Arg = 2,
  Password = 3,
  Permission = 4,
  Unknown = 5,
  NoExist = 50,
  PlaylistMax = 51,
  System = 52,
  PlaylistLoad = 53,
  UpdateAlready = 54,
  PlayerSync = 55,
  Exist = 56,
};

struct Ack {
  AckCode code = AckCode::Unknown;
  std::string message;
};

// A command's outcome: nothing for success, else the error to send.
using Result = std::optional<Ack>;

inline Result fail(AckCode code, std::string message) { return Ack{code, std::move(message)}; }

// "ACK [code@index] {command} message\n"; index is the command's place in a
// command list (0 outside one).
std::string formatAck(const Ack& ack, int index, std::string_view command);

}  // namespace mpd
