// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/MusicFolder.h"

#include <filesystem>
#include <system_error>

namespace mpd {

namespace fs = std::filesystem;

MusicFolder::MusicFolder(std::string folder, bool followLinksOut) : followLinksOut_(followLinksOut) {
  if (folder.empty()) return;
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  folder_ = ec ? fs::path(folder).lexically_normal().string() : canonical.string();
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

Result MusicFolder::resolve(const std::string& uri, bool trustedLocal, std::string& path) const {
  std::string local = uri;
  if (uri.rfind("file://", 0) == 0) {
    local = uri.substr(7);
  } else if (uri.find("://") != std::string::npos) {
    return fail(AckCode::NoExist, "Unsupported URI scheme");
  }
  std::error_code ec;
  if (!local.empty() && local.front() == '/') {
    if (!trustedLocal) return fail(AckCode::Permission, "Access denied");
    const fs::path file = fs::canonical(local, ec);
    if (ec) return fail(AckCode::NoExist, "No such file");
    path = file.string();
    return std::nullopt;
  }
  if (uri.rfind("file://", 0) == 0) return fail(AckCode::Arg, "Malformed URI");
  if (folder_.empty()) return fail(AckCode::NoExist, "No music folder");
  const fs::path relative(local);
  for (const auto& part : relative) {
    if (part == "..") return fail(AckCode::Permission, "Access denied");
  }
  const fs::path file = fs::canonical(fs::path(folder_) / relative, ec);
  if (ec) return fail(AckCode::NoExist, "No such file or directory");
  const std::string found = file.string();
  const bool inside = found == folder_ || found.rfind(folder_ + "/", 0) == 0;
  if (!inside && !followLinksOut_) return fail(AckCode::Permission, "Access denied");
  path = found;
  return std::nullopt;
}

std::string MusicFolder::uriOf(const std::string& path) const {
  if (!folder_.empty() && path.rfind(folder_ + "/", 0) == 0) return path.substr(folder_.size() + 1);
  return path;
}

}  // namespace mpd
