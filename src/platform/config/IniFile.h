// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// A plain INI file: [section] lines and key = value lines, kept in file
// order. Keys match case-sensitively; values are taken as written (trimmed),
// with no escaping, so a file we write reads back exactly.
class IniSection {
 public:
  explicit IniSection(std::string name = {}) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::optional<std::string> get(const std::string& key) const;
  std::string value(const std::string& key, const std::string& fallback = {}) const;
  long long integer(const std::string& key, long long fallback) const;
  bool flag(const std::string& key, bool fallback) const;  // yes/no, true/false, 1/0, on/off
  void set(const std::string& key, const std::string& value);
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  // The file the section was read from, for messages; empty when built in memory.
  const std::string& origin() const { return origin_; }
  void setOrigin(std::string path) { origin_ = std::move(path); }

 private:
  std::string name_;
  std::string origin_;
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // key -> position in entries_
};

class IniFile {
 public:
  // Lines before the first section header go to a section named "".
  static IniFile parse(const std::string& text);
  static std::optional<IniFile> load(const std::string& path);
  // As load, but a file whose size, inode and modification time are unchanged
  // since the last call is not read again (files polled while playing).
  static std::optional<IniFile> loadCached(const std::string& path);
  std::string text() const;
  // Writes a temporary file, then renames it; on failure the temporary file is removed.
  bool save(const std::string& path) const;

  const std::vector<IniSection>& sections() const { return sections_; }
  const IniSection* section(const std::string& name) const;
  IniSection& sectionForWrite(const std::string& name);

 private:
  std::vector<IniSection> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // name -> position in sections_
};

}  // namespace platform
