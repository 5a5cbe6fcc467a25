// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PlaylistTokenizer.h"

#include <algorithm>

namespace {

bool isNumeric(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

bool PlaylistTokenizer::split(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '\n') {
      return true;
    } else if (c == ',') {
      // Quoted and numeric fields are taken as they end, so this is the empty
      // field between two commas.
      fields.emplace_back();
      ++i;
    } else if (c == '"') {
      std::string text;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= n) return false;
        if (line[j] != '"') {
          // The run up to the next quote in one piece.
          const std::size_t quote = std::min(line.find('"', j), n);
          text.append(line.substr(j, quote - j));
          j = quote;
          continue;
        }
        if (j + 1 >= n) return false;
        const char after = line[j + 1];
        if (after == '"') {
          text += '"';
          j += 2;
        } else if (after == ',') {
          fields.push_back(std::move(text));
          i = j + 2;
          break;
        } else if (after == '\n') {
          fields.push_back(std::move(text));
          i = j + 1;
          break;
        } else {
          // A stray quote is dropped; the byte after it belongs to the field.
          text += after;
          j += 2;
        }
      }
    } else if (isNumeric(c)) {
      std::size_t j = i;
      while (j < n && isNumeric(line[j])) ++j;
      fields.emplace_back(line.substr(i, j - i));
      i = j;
    } else {
      return false;
    }
  }
  return true;
}
