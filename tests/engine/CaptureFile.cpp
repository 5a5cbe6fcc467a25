// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
// GCC 12 at -O1 with the sanitizers reports an uninitialised std::function
// inside <regex>'s automaton, a false positive in the library's own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <stdexcept>

namespace enginetest {
namespace {

// Little-endian value of n bytes at `at`, built from the highest index down. b.at() throws
// std::out_of_range when the file is too short.
std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// Big-endian counterpart of le(), used for DSDIFF fields.
std::uint64_t be(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// A four-byte chunk id match. It is false when fewer than four bytes remain, so a truncated file
// never reads past the end.
bool idAt(const std::vector<std::uint8_t>& b, std::size_t at, const char* id) {
  return at + 4 <= b.size() && std::equal(id, id + 4, b.begin() + static_cast<long>(at));
}

}  // namespace

// Reads a WAVE capture from fixed offsets, or walks the chunks of a DSDIFF one. Any other file
// throws.
Capture readCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into memory. A missing file gives no bytes and so ends in the "not a
  // capture" throw.
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Capture c;
  c.path = path;
  if (idAt(b, 0, "RIFF")) {
    c.channels = static_cast<int>(le(b, 22, 2));
    c.rate = static_cast<std::uint32_t>(le(b, 24, 4));
    c.bits = static_cast<int>(le(b, 34, 2));
    // The fmt body starts at 20. The data id expected at 60 means a 40-byte fmt body; any other
    // layout throws.
    if (!idAt(b, 60, "data")) throw std::runtime_error("unexpected WAVE layout in " + path);
    const auto size = le(b, 64, 4);
    c.data.assign(b.begin() + 68, b.begin() + 68 + static_cast<long>(size));
    return c;
  }
  // FRM8 header: id, 8-byte size and form type, so the first chunk starts at 16. Each chunk header
  // is a 4-byte id plus an 8-byte size.
  if (!idAt(b, 0, "FRM8")) throw std::runtime_error("not a capture: " + path);
  c.dsd = true;
  c.bits = 1;
  std::size_t at = 16;
  while (at + 12 <= b.size()) {
    const auto size = be(b, at + 4, 8);
    if (idAt(b, at, "PROP")) {
      // A PROP chunk carries a 4-byte type after its header, so its sub-chunks start 16 bytes in.
      std::size_t sub = at + 16;
      while (sub + 12 <= at + 12 + size) {
        const auto subSize = be(b, sub + 4, 8);
        if (idAt(b, sub, "FS  ")) c.rate = static_cast<std::uint32_t>(be(b, sub + 12, 4));
        if (idAt(b, sub, "CHNL")) c.channels = static_cast<int>(be(b, sub + 12, 2));
        // Chunks of odd size are followed by one pad byte, which size & 1 skips.
        sub += 12 + subSize + (subSize & 1);
      }
    }
    if (idAt(b, at, "DSD ")) {
      // The first DSD chunk's body becomes the data and ends the walk. Rate and channels come from
      // the PROP chunk read before it.
      c.data.assign(b.begin() + static_cast<long>(at + 12), b.begin() + static_cast<long>(at + 12 + size));
      break;
    }
    at += 12 + size + (size & 1);
  }
  return c;
}

std::vector<std::string> captures(const std::string& folder) {
  std::vector<std::string> out;
  const std::regex name(R"(capture-\d{4,}\.(wav|dff))");
  std::error_code ec;
  // The error_code form lets a missing folder give an empty list instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path().string());
  }
  // Sorted as strings.
  std::sort(out.begin(), out.end());
  return out;
}

double recordField(const std::string& capturePath, const std::string& field) {
  // Replaces the last four characters, the ".wav" or ".dff" extension, with ".json".
  std::string json = capturePath.substr(0, capturePath.size() - 4) + ".json";
  std::ifstream in(json);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // field goes into the pattern unescaped. Only the first match counts, and the value is parsed by
  // std::stod.
  const std::regex pattern("\"" + field + "\": (-?[0-9.]+)");
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) throw std::runtime_error("no " + field + " in " + json);
  return std::stod(m[1].str());
}

}  // namespace enginetest
