// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/av/AvLibraries.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/debug/DebugOutput.h"

namespace platform {
namespace {

std::mutex openMutex;
// soname -> handle; a library that would not open is kept as null and its
// message, so a missing one is asked for once.
std::map<std::string, std::pair<void*, std::string>> opened;

}  // namespace

void* avSymbol(const char* library, const char* symbol, std::string& error) {
  void* handle = nullptr;
  {
    std::lock_guard lock(openMutex);
    auto found = opened.find(library);
    if (found == opened.end()) {
      void* h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
      const char* why = h == nullptr ? dlerror() : nullptr;
      found = opened
                  .emplace(library, std::pair{h, why != nullptr ? std::string(why)
                                                                : std::string(library) + ": cannot be opened"})
                  .first;
    }
    handle = found->second.first;
    if (handle == nullptr) error = found->second.second;
  }
  void* address = handle != nullptr ? dlsym(handle, symbol) : nullptr;
  if (handle != nullptr && address == nullptr) error = std::string(library) + " has no " + symbol;
  if (address == nullptr) debugOutput((error + "\n").c_str());
  return address;
}

}  // namespace platform
