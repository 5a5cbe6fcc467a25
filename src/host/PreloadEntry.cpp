// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/PreloadEntry.h"

#include "framework/PluginMemObjContainer.h"

// Stops the decoder's thread before deleting it, then frees the buffer set, so a released set has
// no decoder still using it.
PreloadEntry::~PreloadEntry() {
  if (decoder != nullptr) {
    decoder->stopThread();
    delete decoder;
  }
  releaseMemoryObject(container);
}

void releaseMemoryObject(PluginMemObjContainer* container) {
  if (container == nullptr) return;
  std::lock_guard<std::mutex> guard(container->lock);
  container->inUse = false;
}
