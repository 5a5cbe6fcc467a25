// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits one line of a playlist file into its fields: quoted text (a doubled
// quote inside is one quote), bare numbers of digits and '.', separated by
// commas; blanks outside quotes are ignored and a line feed ends the line.
// Any other byte outside quotes, or a quoted field left open, fails the line.
class PlaylistTokenizer {
 public:
  static bool split(std::string_view line, std::vector<std::string>& fields);
};
