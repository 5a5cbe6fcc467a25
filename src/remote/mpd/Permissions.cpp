// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/Permissions.h"

namespace mpd {

// Parses permission lists and checks passwords. parsePermissions splits on commas, trims spaces
// and ORs each word's bit: "read, ,admin" gives 1 | 8 = 9, because empty words are skipped. Any
// other word rejects the whole list. PasswordTable keeps password and bits pairs in the order they
// were added. check compares the given password with every entry and returns the first match's
// bits.
std::optional<unsigned> parsePermissions(std::string_view text) {
  unsigned bits = permission::None;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view word = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "read") {
      bits |= permission::Read;
    } else if (word == "add") {
      bits |= permission::Add;
    } else if (word == "control") {
      bits |= permission::Control;
    } else if (word == "admin") {
      bits |= permission::Admin;
    } else if (!word.empty()) {
      return std::nullopt;
    }
  }
  return bits;
}

bool PasswordTable::add(std::string_view entry) {
  // The last '@' splits the entry, so "a@b@read" gives the password "a@b".
  const auto at = entry.rfind('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto bits = parsePermissions(entry.substr(at + 1));
  if (!bits) return false;
  entries_.push_back({std::string(entry.substr(0, at)), *bits});
  return true;
}

std::optional<unsigned> PasswordTable::check(std::string_view password) const {
  std::optional<unsigned> granted;
  for (const Entry& e : entries_) {
    // The loop does not stop at a match; when two entries share a password, the one added first
    // decides.
    if (constantTimeEquals(e.password, password) && !granted) granted = e.permissions;
  }
  return granted;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Walks the longer string whole; a length difference is folded in, not returned early.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0U : 1U;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

}  // namespace mpd
