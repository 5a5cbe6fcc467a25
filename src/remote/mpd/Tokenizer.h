// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mpd {

// Splits one request line into the command name and its arguments. Arguments
// are bare words or double-quoted strings in which a backslash takes the next
// character as it is. False with a message for a line clients must be told is
// malformed (empty, a bad command name, a quote left open, a quote glued to a word).
bool tokenize(std::string_view line, std::vector<std::string>& out, std::string& error);

// An argument as a client must send it: quoted, with '"' and '\' escaped.
std::string quote(std::string_view text);

}  // namespace mpd
