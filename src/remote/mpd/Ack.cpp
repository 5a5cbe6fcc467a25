// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/Ack.h"

namespace mpd {

std::string formatAck(const Ack& ack, int index, std::string_view command) {
  std::string out = "ACK [" + std::to_string(static_cast<int>(ack.code)) + "@" + std::to_string(index) + "] {";
  out += command;
  out += "} ";
  // A newline in the message would end the reply early.
  for (const char c : ack.message) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  out.push_back('\n');
  return out;
}

}  // namespace mpd
