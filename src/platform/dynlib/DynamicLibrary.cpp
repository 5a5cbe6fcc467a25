// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {
#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker a module stays mapped after its last dlclose: the
// codec libraries' one-time allocations would otherwise lose their roots and
// read as leaks from an unknown module.
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif
}  // namespace

std::string moduleDirectory(const void* anchor) {
  Dl_info info{};
  link_map* map = nullptr;
  if (anchor == nullptr || dladdr1(anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  // The program itself is named as it was started (a /usr/bin symlink, or a
  // bare name found on PATH); its modules sit beside the real file.
  const bool isProgram = map != nullptr && (map->l_name == nullptr || map->l_name[0] == '\0');
  char resolved[PATH_MAX];
  std::string file;
  if (isProgram) {
    const ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0) file.assign(resolved, static_cast<std::size_t>(n));
  } else if (::realpath(info.dli_fname, resolved) != nullptr) {
    file = resolved;
  }
  if (file.empty()) file = info.dli_fname;
  const auto slash = file.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return file.substr(0, slash + 1);
}

DynamicLibrary::~DynamicLibrary() { unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool DynamicLibrary::load(const std::string& name, const void* anchor) {
  unload();
  path_ = (!name.empty() && name.front() == '/') ? name : moduleDirectory(anchor) + name;
  // RTLD_LOCAL: modules meet only through CreateInstance, never through shared symbols.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepLoaded);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
    return false;
  }
  error_.clear();
  return true;
}

void DynamicLibrary::unload() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

void* DynamicLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace platform
