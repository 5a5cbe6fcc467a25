// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/config/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/file/File.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> IniSection::get(const std::string& key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string IniSection::value(const std::string& key, const std::string& fallback) const {
  return get(key).value_or(fallback);
}

long long IniSection::integer(const std::string& key, long long fallback) const {
  const auto v = get(key);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v->c_str(), &end, 10);
  return (end != nullptr && *end == '\0') ? n : fallback;
}

bool IniSection::flag(const std::string& key, bool fallback) const {
  const auto v = get(key);
  if (!v) return fallback;
  if (*v == "yes" || *v == "true" || *v == "1" || *v == "on") return true;
  if (*v == "no" || *v == "false" || *v == "0" || *v == "off") return false;
  return fallback;
}

void IniSection::set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = value;
      return;
    }
  }
  entries_.emplace_back(key, value);
}

IniFile IniFile::parse(const std::string& text) {
  IniFile file;
  std::istringstream in(text);
  std::string line;
  IniSection* current = nullptr;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      current = &file.sectionForWrite(trim(t.substr(1, t.size() - 2)));
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (current == nullptr) current = &file.sectionForWrite("");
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

std::string IniFile::text() const {
  std::string out;
  for (const auto& section : sections_) {
    if (!section.name().empty() || !out.empty()) {
      if (!out.empty()) out += "\n";
      out += "[" + section.name() + "]\n";
    }
    for (const auto& [k, v] : section.entries()) out += k + "=" + v + "\n";
  }
  return out;
}

bool IniFile::save(const std::string& path) const {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text();
    out.flush();
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

const IniSection* IniFile::section(const std::string& name) const {
  for (const auto& s : sections_) {
    if (s.name() == name) return &s;
  }
  return nullptr;
}

IniSection& IniFile::sectionForWrite(const std::string& name) {
  for (auto& s : sections_) {
    if (s.name() == name) return s;
  }
  sections_.emplace_back(name);
  return sections_.back();
}

}  // namespace platform
