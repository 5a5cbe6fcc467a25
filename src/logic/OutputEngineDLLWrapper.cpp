#include "logic/OutputEngineDLLWrapper.h"

namespace {
void moduleAnchor() {}
}  // namespace

bool OutputEngineDLLWrapper::load(const char* fileName) {
  if (fileName == nullptr) return false;
  return module_.load(fileName, reinterpret_cast<const void*>(&moduleAnchor));
}

void* OutputEngineDLLWrapper::createInstance(const char* procName) {
  if (!module_.isLoaded() || procName == nullptr) return nullptr;
  using Factory = void* (*)();
  auto factory = reinterpret_cast<Factory>(module_.symbol(procName));
  return factory != nullptr ? factory() : nullptr;
}
