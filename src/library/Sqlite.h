// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace library {

// A prepared statement; values only ever go in through bind, never as SQL text.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Parameters count from 1, as in SQLite.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  // true: a row is there; false: done (or an error: see error()).
  bool step();
  // Runs to the end; false on an error.
  bool run();
  void reset();
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  int error() const { return error_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int error_ = 0;
};

// Runs statements without results (schema, pragmas, BEGIN/COMMIT); false on an error.
bool execute(sqlite3* db, const char* sql, std::string* error = nullptr);

// ASCII letters lower-cased and the accented Latin letters of U+00C0..U+00FF
// reduced to their base letter: what case- and accent-insensitive matching compares.
std::string foldText(std::string_view text);

}  // namespace library
