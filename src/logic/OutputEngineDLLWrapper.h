// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dynlib/DynamicLibrary.h"

// Owns the loaded engine module. A relative file name is found in the
// program's own folder.
class OutputEngineDLLWrapper {
 public:
  OutputEngineDLLWrapper() = default;
  virtual ~OutputEngineDLLWrapper() = default;  // frees the module if loaded
  OutputEngineDLLWrapper(const OutputEngineDLLWrapper&) = delete;
  OutputEngineDLLWrapper& operator=(const OutputEngineDLLWrapper&) = delete;

  virtual bool load(const char* fileName);
  // Calls the named factory with no arguments; null when nothing is loaded or
  // the module does not export it.
  virtual void* createInstance(const char* procName);
  // Any other export of the module; null when absent.
  void* symbol(const char* name) const { return module_.isLoaded() ? module_.symbol(name) : nullptr; }
  void unload() { module_.unload(); }
  bool isLoaded() const { return module_.isLoaded(); }

 private:
  platform::DynamicLibrary module_;
};
