// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/OutputEngineDLLWrapper.h"

#include "contract/IOutputEngine.h"
#include "platform/dynlib/ModuleEntry.h"

namespace {
// Its address, not its body, is what load receives: a point inside this program's own code.
void moduleAnchor() {}
}  // namespace

bool OutputEngineDLLWrapper::load(const char* fileName) {
  if (fileName == nullptr) return false;
  if (!module_.load(fileName, reinterpret_cast<const void*>(&moduleAnchor))) return false;
  // An engine built for another IOutputEngine is refused before anything calls it.
  if (platform::versionedCreateInstance(module_, kOutputEngineVersion) == nullptr) {
    // Unloading here leaves isLoaded false after a refused module.
    module_.unload();
    return false;
  }
  return true;
}

void* OutputEngineDLLWrapper::createInstance(const char* procName) {
  if (!module_.isLoaded() || procName == nullptr) return nullptr;
  using Factory = void* (*)();
  // The export is called as a factory taking no arguments; a missing export gives null.
  auto factory = reinterpret_cast<Factory>(module_.symbol(procName));
  return factory != nullptr ? factory() : nullptr;
}
