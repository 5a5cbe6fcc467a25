// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mpd {

// What a client may do, as bits.
namespace permission {
inline constexpr unsigned None = 0;
inline constexpr unsigned Read = 1;
inline constexpr unsigned Add = 2;
inline constexpr unsigned Control = 4;
inline constexpr unsigned Admin = 8;
inline constexpr unsigned All = Read | Add | Control | Admin;
}  // namespace permission

// "read,add,control,admin" (any subset, any order); nothing for an unknown word.
std::optional<unsigned> parsePermissions(std::string_view text);

// The passwords a server accepts, each with what it grants.
class PasswordTable {
 public:
  // "secret@read,add"; false for a malformed entry (no '@', unknown word, empty password).
  bool add(std::string_view entry);
  bool empty() const { return entries_.empty(); }
  // What the password grants; nothing when it is not one of ours. Every
  // password is compared in full, so the time taken says nothing of which one
  // matched or how far a guess got.
  std::optional<unsigned> check(std::string_view password) const;

 private:
  struct Entry {
    std::string password;
    unsigned permissions = 0;
  };
  std::vector<Entry> entries_;
};

// Byte strings equal, in a time that depends only on the lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace mpd
