// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionRecords.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

// Finds `"name": ` followed by an optional opening quote, and captures up to the next comma, quote
// or newline. For example, `"rate": 48000,` gives "48000" and `"format": "pcm"` gives "pcm". The
// pattern needs exactly one space after the colon. An absent key gives an empty string.
std::string field(const std::string& json, const std::string& name) {
  const std::regex pattern("\"" + name + "\": \"?([^,\"\\n]*)");
  std::smatch m;
  return std::regex_search(json, m, pattern) ? m[1].str() : std::string();
}

long long number(const std::string& json, const std::string& name) {
  const std::string text = field(json, name);
  // An absent field becomes -1, so it can be told from a real zero. Text that std::stoll cannot
  // read throws.
  return text.empty() ? -1 : std::stoll(text);
}

}  // namespace

std::vector<SessionRecord> readSessionRecords(const std::string& folder) {
  std::vector<SessionRecord> out;
  std::error_code ec;
  // The error_code overload makes a missing or unreadable folder yield an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SessionRecord r;
    r.name = entry.path().stem().string();
    r.format = field(json, "format");
    r.sampleType = field(json, "sampleType");
    r.rate = number(json, "rate");
    r.callbacks = number(json, "callbacks");
    r.failedFills = number(json, "failedFills");
    r.lateFills = number(json, "lateFills");
    const std::string longest = field(json, "longestFillMicroseconds");
    r.longestFillMicroseconds = longest.empty() ? -1.0 : std::stod(longest);
    out.push_back(r);
  }
  // Sorted by file stem, because directory iteration order is unspecified. Zero-padded names such
  // as capture-0001 then come out in capture order.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}
