// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/Arguments.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mpd {

// std::from_chars rejects a leading '+', so it is skipped here. A bare "+", trailing text or a
// value outside int fails with Arg.
Result parseInt(const std::string& word, int& out) {
  const char* first = word.data();
  const char* last = first + word.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, out);
  if (ec != std::errc() || end != last || first == last) return fail(AckCode::Arg, "Integer expected: " + word);
  return std::nullopt;
}

Result parseBool(const std::string& word, bool& out) {
  if (word != "0" && word != "1") return fail(AckCode::Arg, "Boolean (0/1) expected: " + word);
  out = word == "1";
  return std::nullopt;
}

Result parseSeconds(const std::string& word, double& out) {
  if (word.empty()) return fail(AckCode::Arg, "Number expected: " + word);
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size() || !std::isfinite(out)) return fail(AckCode::Arg, "Number expected: " + word);
  return std::nullopt;
}

// "7" gives start 7 and end 8; "3:" gives end -1 for an open range; "3:7" gives 3 to 7. "5:5"
// passes as an empty range, but "5:4" and a negative start fail.
Result parseRange(const std::string& word, int& start, int& end) {
  const auto colon = word.find(':');
  if (colon == std::string::npos) {
    if (auto r = parseInt(word, start)) return r;
    if (start < 0) return fail(AckCode::Arg, "Number is negative: " + word);
    end = start + 1;
    return std::nullopt;
  }
  if (parseInt(word.substr(0, colon), start) || start < 0) return fail(AckCode::Arg, "Bad range: " + word);
  const std::string tail = word.substr(colon + 1);
  if (tail.empty()) {
    end = -1;
    return std::nullopt;
  }
  if (parseInt(tail, end) || end < start) return fail(AckCode::Arg, "Bad range: " + word);
  return std::nullopt;
}

}  // namespace mpd
