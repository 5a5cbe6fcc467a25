// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace library {

// Only the first statement of `sql` is prepared; text after it is ignored because the tail pointer
// is null. On failure the handle is finalized and cleared, so ok() is false while error() keeps
// the prepare code.
Statement::Statement(sqlite3* db, std::string_view sql) {
  error_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (error_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The moved-from object is left without a handle, so its destructor finalizes nothing; the error
// code is copied along.
Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), error_(other.error_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle held so far is finalized before the other's is taken over, so it is not lost.
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    error_ = other.error_;
  }
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the viewed buffer may end right after
  // this call.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

bool Statement::step() {
  if (stmt_ == nullptr) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE leaves error_ untouched, so an earlier error stays visible until run() clears it.
  if (rc != SQLITE_DONE) error_ = rc;
  return false;
}

bool Statement::run() {
  if (stmt_ == nullptr) return false;
  // Cleared first so that only an error from this run decides the result.
  error_ = 0;
  while (step()) {
  }
  const bool ok = error_ == 0;
  // The reset also clears the bindings, so each run needs its parameters bound again.
  reset();
  return ok;
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  // A NULL column gives an empty string, and the copy stops at the value's first NUL byte.
  return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

bool execute(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  // SQLite's own message is preferred, with the generic text of the code used only when there is
  // none; the message is freed either way.
  if (rc != SQLITE_OK && error != nullptr) *error = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

std::string foldText(std::string_view text) {
  // Base letters of U+00C0..U+00FF; '\0' where the letter has none (kept as is).
  static constexpr char kBase[] =
      "aaaaaaaceeeeiiii"
      "dnooooo\0ouuuuyts"
      "aaaaaaaceeeeiiii"
      "dnooooo\0ouuuuyty";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c == 0xC3) && i + 1 < text.size()) {
      // A two-byte UTF-8 sequence led by 0xC3 encodes U+00C0..U+00FF, and the low six bits of its
      // continuation byte pick the table entry: C3 89 gives code 0xC9 and so index 9.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      const unsigned code = 0xC0U + (next & 0x3FU);
      // If the next byte is not a continuation byte, or the letter has no base, the lead byte is
      // kept as is and the next byte is handled on its own.
      if (next >= 0x80 && next <= 0xBF && kBase[code - 0xC0] != '\0') {
        out.push_back(kBase[code - 0xC0]);
        ++i;
      } else {
        out.push_back(static_cast<char>(c));
      }
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace library
