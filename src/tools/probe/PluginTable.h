// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "contract/IAudioBase.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace probe {

// Deletes a decoder object through its virtual destructor; the module that
// made it must still be loaded.
struct DecoderDeleter {
  void operator()(IAudioBase* decoder) const { delete decoder; }
};
using DecoderPtr = std::unique_ptr<IAudioBase, DecoderDeleter>;

// The format plug-ins, loaded from one folder in the fixed table order the
// decoder host uses; a module that is missing or does not load is left out.
// The table must outlive every decoder object it made.
class PluginTable {
 public:
  // Module file names in table order.
  static const std::vector<std::string>& moduleNames();

  // folder ends with '/'. Returns the number of modules loaded.
  std::size_t load(const std::string& folder);

  // The extension of a path: from its last '.' to the end, dot included
  // (directories included); empty when there is no dot.
  static std::string extensionOf(const std::string& path);

  // A new decoder object from the first module whose checkExt accepts the
  // extension of path and, when several do, that reads the file; null when none claims it.
  DecoderPtr createFor(const std::string& path) const;

 private:
  std::vector<platform::DynamicLibrary> modules_;
};

// Folder of the running program (with trailing '/'), from /proc/self/exe.
std::string programDirectory();

}  // namespace probe
