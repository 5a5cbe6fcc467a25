// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/art/CoverFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plugins/common/art/EmbeddedPicture.h"

namespace art {
namespace {

std::string lower(std::string s) {
  // tolower gets an unsigned char value, because passing it a negative char is undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string mimeOfName(const std::string& lowerName) {
  // Every name that does not end in .png, .jpg and .jpeg alike, is given as JPEG.
  return lowerName.ends_with(".png") ? "image/png" : "image/jpeg";
}

}  // namespace

std::string findCoverFile(const std::string& audioPath) {
  namespace fs = std::filesystem;
  static const char* const kNames[] = {"cover.jpg",  "cover.jpeg", "cover.png",  "folder.jpg", "folder.jpeg",
                                       "folder.png", "front.jpg",  "front.jpeg", "front.png"};
  std::error_code ec;
  const fs::path folder = fs::path(audioPath).parent_path();
  // A path with no folder part is looked up in the current directory, and a folder that cannot be
  // listed gives an empty result.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return {};
  // The folder is listed once; its names are ranked by the table above.
  std::string best;
  // bestRank starts one past the table, meaning nothing found, and a lower rank always wins
  // whatever the listing order; with FRONT.jpg and Cover.PNG present, Cover.PNG (rank 2) is
  // picked.
  std::size_t bestRank = std::size(kNames);
  for (const fs::directory_entry& entry : it) {
    const std::string name = lower(entry.path().filename().string());
    const auto hit = std::find(std::begin(kNames), std::end(kNames), name);
    if (hit == std::end(kNames)) continue;
    const auto rank = static_cast<std::size_t>(hit - std::begin(kNames));
    // is_regular_file leaves out directories and other entries that carry a cover name, and an
    // error counts as no.
    if (rank < bestRank && entry.is_regular_file(ec)) {
      bestRank = rank;
      best = entry.path().string();
    }
  }
  return best;
}

Picture readPictureFor(const std::string& audioPath) {
  Picture embedded = readEmbeddedPicture(audioPath);
  if (!embedded.empty()) return embedded;
  const std::string cover = findCoverFile(audioPath);
  if (cover.empty()) return {};
  std::error_code ec;
  const auto size = std::filesystem::file_size(cover, ec);
  // An empty file, or one larger than kMaxPictureBytes, is not read.
  if (ec || size == 0 || size > kMaxPictureBytes) return {};
  std::ifstream in(cover, std::ios::binary);
  Picture p;
  p.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A read that ends short of the size found earlier gives an empty picture rather than a cut one.
  if (p.data.size() != size) return {};
  p.mimeType = mimeOfName(lower(cover));
  // Type 3 is the front cover among ID3 and FLAC picture types, which pickFront prefers.
  p.type = 3;
  return p;
}

}  // namespace art
