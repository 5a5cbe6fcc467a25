// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderTarget.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Plain suffix test. The size check keeps compare from starting before the string, so a text
// shorter than the ending just gives false.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The reason a capture's record gives for a failed write; empty when the
// session was written whole.
std::string writeFailure(const fs::path& capture) {
  // The record has the capture's stem with a .json ending, so capture-0001.wav is looked up as
  // capture-0001.json. A record that is missing or cannot be read yields no lines and counts as a
  // whole write.
  fs::path record = capture;
  record.replace_extension(".json");
  std::ifstream in(record);
  std::string line;
  constexpr std::string_view key = "  \"error\": \"";
  while (std::getline(in, line)) {
    // Only a line that starts with exactly two spaces and the quoted key matches, and the first
    // such line wins.
    if (line.compare(0, key.size(), key) != 0) continue;
    line.erase(0, key.size());
    // Drops the closing quote and comma, so the text between the quotes is returned.
    if (endsWith(line, "\",")) line.resize(line.size() - 2);
    return line;
  }
  return {};
}

}  // namespace

// Errors are ignored. After a successful finish, only what was not renamed away is left to remove.
RenderTarget::~RenderTarget() {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string RenderTarget::nameFor(const std::string& target, int session, bool dsd) {
  std::string base = target;
  // For example, "song.wav" becomes "song", and session 2 of native DSD gives "song-2.dff".
  // "song.flac" keeps its ending and gives "song.flac.wav".
  if (endsWith(base, ".wav") || endsWith(base, ".dff")) base.resize(base.size() - 4);
  if (session > 1) base += "-" + std::to_string(session);
  return base + (dsd ? ".dff" : ".wav");
}

bool RenderTarget::prepare(const std::string& target, std::string& error) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(target, ec);
  // An absolute path ending in a separator has an empty file name, so it is refused like a
  // directory.
  if (ec || absolute.filename().empty() || fs::is_directory(absolute, ec)) {
    error = "--render needs a file name, not \"" + target + "\"";
    return false;
  }
  target_ = absolute.string();
  // mkdtemp overwrites the trailing XXXXXX in pattern's own buffer, which is why pattern is the
  // folder's name afterwards. Creating it in the target's folder keeps the later rename on one
  // file system.
  std::string pattern = (absolute.parent_path() / ".quelda-render-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot write in " + absolute.parent_path().string();
    return false;
  }
  folder_ = pattern;
  return true;
}

bool RenderTarget::finish(std::FILE* out, std::string& error) {
  std::vector<fs::path> captures;
  std::error_code ec;
  // If the folder cannot be listed, the loop finds nothing and the result is "nothing was
  // rendered".
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const fs::path& p = entry.path();
    if (p.extension() == ".wav" || p.extension() == ".dff") captures.push_back(p);
  }
  if (captures.empty()) {
    error = "nothing was rendered";
    return false;
  }
  // capture-0001, capture-0002 ...: the names sort in session order.
  std::sort(captures.begin(), captures.end());
  // Pre-incremented in the call, so the first capture gets the plain name and the second gets
  // "-2".
  int session = 0;
  for (const fs::path& capture : captures) {
    const std::string name = nameFor(target_, ++session, capture.extension() == ".dff");
    const std::string failure = writeFailure(capture);
    // Replaces any existing file of that name.
    fs::rename(capture, name, ec);
    if (ec) {
      error = "cannot write " + name + ": " + ec.message();
      return false;
    }
    // What was written stays, with sizes that match it, but is not called rendered.
    if (!failure.empty()) {
      error = name + " is incomplete: " + failure;
      return false;
    }
    std::fprintf(out, "rendered %s\n", name.c_str());
  }
  std::fflush(out);
  return true;
}
