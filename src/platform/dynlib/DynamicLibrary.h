// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform {

// A loaded module, unloaded when the object goes. Relative names resolve against
// the folder of the module that asks, never the working directory.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // anchor: any address inside the loading module (a function of its own).
  bool load(const std::string& name, const void* anchor);
  void unload();
  bool isLoaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const;
  const std::string& lastError() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// Folder (with trailing '/') of the module or program containing the address.
std::string moduleDirectory(const void* anchor);

}  // namespace platform
