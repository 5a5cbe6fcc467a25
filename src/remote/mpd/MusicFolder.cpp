// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/MusicFolder.h"

#include <dirent.h>
#include <sys/stat.h>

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
  // Checked on the parts before canonical, so "a/../b" is refused even though it would end inside
  // the folder.
  for (const auto& part : relative) {
    if (part == "..") return fail(AckCode::Permission, "Access denied");
  }
  const fs::path file = fs::canonical(fs::path(folder_) / relative, ec);
  if (ec) return fail(AckCode::NoExist, "No such file or directory");
  const std::string found = file.string();
  // The trailing "/" keeps "/music2/x" from counting as inside "/music".
  const bool inside = found == folder_ || found.rfind(folder_ + "/", 0) == 0;
  if (!inside && !followLinksOut_) return fail(AckCode::Permission, "Access denied");
  path = found;
  return std::nullopt;
}

Result MusicFolder::resolveFile(const std::string& uri, bool trustedLocal, FolderCache& folders, std::string& path,
                                bool& regular) const {
  const auto slow = [&]() -> Result {
    if (auto r = resolve(uri, trustedLocal, path)) return r;
    std::error_code ec;
    regular = fs::is_regular_file(path, ec);
    return std::nullopt;
  };
  // Empty, absolute and scheme URIs, and a missing folder, get resolve's own checks and messages.
  if (folder_.empty() || uri.empty() || uri.front() == '/' || uri.find("://") != std::string::npos) return slow();
  const auto slash = uri.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : uri.substr(0, slash);
  const std::string name = slash == std::string::npos ? uri : uri.substr(slash + 1);
  // "a/" or "a/.." names go to resolve so its checks apply.
  if (name.empty() || name == "." || name == "..") return slow();
  auto known = folders.find(parent);
  if (known == folders.end()) {
    Folder folder;
    folder.path = folder_;
    // A folder that cannot be used is remembered as "": its files take the slow way and its answer.
    if (!parent.empty() && resolve(parent, trustedLocal, folder.path)) folder.path.clear();
    known = folders.emplace(parent, std::move(folder)).first;
  }
  Folder& folder = known->second;
  if (folder.path.empty()) return slow();
  // The folder is canonical and inside (or allowed out); a plain file in it is itself canonical.
  std::string candidate = folder.path + "/" + name;
  // Listing happens once per folder, on its second file. If opendir fails, listed stays false and
  // each file costs an lstat.
  if (++folder.asked == 2) {
    // Several files of one folder: one listing says which are plain files, without a stat each.
    if (DIR* dir = ::opendir(folder.path.c_str())) {
      while (const dirent* e = ::readdir(dir)) folder.plainFiles.emplace(e->d_name, e->d_type == DT_REG);
      ::closedir(dir);
      folder.listed = true;
    }
  }
  if (folder.listed) {
    const auto it = folder.plainFiles.find(name);
    if (it == folder.plainFiles.end() || !it->second) return slow();
  } else {
    struct stat st {};
    // lstat does not follow a link, so a linked file goes to resolve, where canonical follows it
    // and the inside check applies.
    if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return slow();
  }
  path = std::move(candidate);
  regular = true;
  return std::nullopt;
}

std::string MusicFolder::uriOf(const std::string& path) const {
  // With folder "/music", "/music/a/b.flac" becomes "a/b.flac"; the folder itself and outside
  // paths come back unchanged.
  if (!folder_.empty() && path.rfind(folder_ + "/", 0) == 0) return path.substr(folder_.size() + 1);
  return path;
}

}  // namespace mpd
