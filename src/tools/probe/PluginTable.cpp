// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/PluginTable.h"

#include <unistd.h>

#include <climits>

#include "platform/dynlib/ModuleEntry.h"

namespace probe {

// createFor asks modules in this order, so where several claim an extension an earlier one is
// tried first.
const std::vector<std::string>& PluginTable::moduleNames() {
  static const std::vector<std::string> names = {"WaveSource.so", "AiffSource.so", "AlacSource.so", "DsdiffSource.so",
                                                 "DsfSource.so",  "FlacSource.so", "Mp3Source.so",  "AvSource.so"};
  return names;
}

std::size_t PluginTable::load(const std::string& folder) {
  modules_.clear();
  for (const std::string& name : moduleNames()) {
    platform::DynamicLibrary module;
    // A module that fails to load, or yields no instance for kAudioBaseVersion, is skipped without
    // a message, so fewer than eight modules may be kept.
    if (!module.load(folder + name, reinterpret_cast<const void*>(&programDirectory))) continue;
    if (platform::versionedCreateInstance(module, kAudioBaseVersion) == nullptr) continue;
    modules_.push_back(std::move(module));
  }
  return modules_.size();
}

// Example: "/a.b/c" gives ".b/c", because the last dot lies in a directory name.
std::string PluginTable::extensionOf(const std::string& path) {
  const auto dot = path.find_last_of('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

DecoderPtr PluginTable::createFor(const std::string& path) const {
  const std::string extension = extensionOf(path);
  if (extension.empty()) return nullptr;
  std::vector<DecoderPtr> claimants;
  for (const platform::DynamicLibrary& module : modules_) {
    // Every module makes a fresh decoder; one that rejects the extension is destroyed at once by
    // its DecoderPtr.
    const auto create = reinterpret_cast<CreateAudioInstanceFn>(module.symbol("CreateInstance"));
    if (create == nullptr) continue;
    DecoderPtr decoder(create());
    if (decoder && decoder->checkExt(extension.c_str())) claimants.push_back(std::move(decoder));
  }
  // With a single claimant no trial read is made; it is returned as is.
  if (claimants.size() > 1) {
    // As the decoder host does: the first claimant that reads the stream. No
    // callback is set yet, so a refusal on trial stays silent.
    for (DecoderPtr& decoder : claimants) {
      audioInfo_t info{};
      std::uint64_t offset = 0;
      std::uint64_t size = 0;
      if (decoder->loadAudioInfo(path.c_str(), info, offset, size)) return std::move(decoder);
    }
  }
  // None read it: the first claimant shows why.
  return claimants.empty() ? nullptr : std::move(claimants.front());
}

std::string programDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // When readlink fails or returns nothing the current folder is used; readlink adds no
  // terminator, so the string is built from n.
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<std::size_t>(n));
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace probe
