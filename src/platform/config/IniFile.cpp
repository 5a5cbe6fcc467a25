// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/config/IniFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/file/File.h"

namespace platform {
namespace {

// Reads and writes INI text as ordered sections of ordered key/value pairs, each with a hash index
// for lookup. parse builds an IniFile line by line, load adds the source path to every section,
// and loadCached skips the read when the file's stat data is unchanged. text and save write the
// same order back, so a parsed file round-trips.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> IniSection::get(const std::string& key) const {
  const auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  // Returns a copy of the value.
  return entries_[it->second].second;
}

std::string IniSection::value(const std::string& key, const std::string& fallback) const {
  return get(key).value_or(fallback);
}

long long IniSection::integer(const std::string& key, long long fallback) const {
  const auto v = get(key);
  // A present but empty value gives the fallback.
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v->c_str(), &end, 10);
  // Trailing text makes the value invalid, so "12abc" gives the fallback.
  return (end != nullptr && *end == '\0') ? n : fallback;
}

bool IniSection::flag(const std::string& key, bool fallback) const {
  const auto v = get(key);
  if (!v) return fallback;
  // Matching is case-sensitive: "Yes" gives the fallback.
  if (*v == "yes" || *v == "true" || *v == "1" || *v == "on") return true;
  if (*v == "no" || *v == "false" || *v == "0" || *v == "off") return false;
  return fallback;
}

void IniSection::set(const std::string& key, const std::string& value) {
  // A repeated key keeps its first position and takes the last value.
  const auto [it, added] = index_.try_emplace(key, entries_.size());
  if (added) {
    entries_.emplace_back(key, value);
  } else {
    entries_[it->second].second = value;
  }
}

IniFile IniFile::parse(const std::string& text) {
  IniFile file;
  std::istringstream in(text);
  std::string line;
  IniSection* current = nullptr;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    // Only whole lines are comments, so "a = b ; c" keeps "b ; c" as the value.
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      // A repeated section header adds to the section that already exists.
      current = &file.sectionForWrite(trim(t.substr(1, t.size() - 2)));
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (current == nullptr) current = &file.sectionForWrite("");
    // The split is at the first '=': "a = b=c" gives the key "a" and the value "b=c".
    current->set(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }
  return file;
}

std::optional<IniFile> IniFile::load(const std::string& path) {
  const auto text = readRegularFile(path);
  if (!text) return std::nullopt;
  IniFile file = parse(*text);
  for (auto& section : file.sections_) section.setOrigin(path);
  return file;
}

std::optional<IniFile> IniFile::loadCached(const std::string& path) {
  struct Entry {
    struct stat seen {};
    std::optional<IniFile> file;
  };
  static std::mutex lock;
  static std::unordered_map<std::string, Entry> cache;
  struct stat now {};
  // When stat fails, nothing is cached.
  if (::stat(path.c_str(), &now) != 0) return load(path);
  // A file changed in the last moments may change again within the same
  // timestamp tick without a visible difference: read it until it settles.
  const bool settled = now.st_mtim.tv_sec + 2 < static_cast<long>(std::time(nullptr));
  if (settled) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = cache.find(path);
    if (it != cache.end() && it->second.seen.st_ino == now.st_ino && it->second.seen.st_dev == now.st_dev &&
        it->second.seen.st_size == now.st_size && it->second.seen.st_mtim.tv_sec == now.st_mtim.tv_sec &&
        it->second.seen.st_mtim.tv_nsec == now.st_mtim.tv_nsec) {
      // A cached failed load, nullopt, is returned the same way as a cached file.
      return it->second.file;
    }
  }
  // The file is read outside the lock, so concurrent callers may each read it.
  std::optional<IniFile> file = load(path);
  std::lock_guard<std::mutex> guard(lock);
  // Unsettled results are stored too, but a lookup only uses the cache once the file has settled.
  cache[path] = Entry{now, file};
  return file;
}

std::string IniFile::text() const {
  std::string out;
  for (const auto& section : sections_) {
    // Only an unnamed section written first goes without a header; a later one gets "[]", which
    // parse reads back as "".
    if (!section.name().empty() || !out.empty()) {
      if (!out.empty()) out += "\n";
      out += "[" + section.name() + "]\n";
    }
    for (const auto& [k, v] : section.entries()) out += k + "=" + v + "\n";
  }
  return out;
}

bool IniFile::save(const std::string& path) const {
  // The temporary file sits next to the target, so rename replaces the target within one
  // filesystem.
  const std::string temporary = path + ".tmp";
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text();
    out.flush();
    // The stream state after the flush captures write errors such as a full disk.
    written = static_cast<bool>(out);
  }
  // A full disk must not leave a truncated temporary file behind.
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

const IniSection* IniFile::section(const std::string& name) const {
  const auto it = sectionIndex_.find(name);
  // The pointer becomes invalid once sectionForWrite appends a section.
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniSection& IniFile::sectionForWrite(const std::string& name) {
  const auto [it, added] = sectionIndex_.try_emplace(name, sections_.size());
  // New sections are appended, so the returned reference lasts only until the next append.
  if (added) sections_.emplace_back(name);
  return sections_[it->second];
}

}  // namespace platform
