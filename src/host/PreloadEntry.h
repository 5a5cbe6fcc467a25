// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "contract/IAudioBase.h"
#include "contract/TrackId.h"

class PluginMemObjContainer;

// One prepared track. Shared between the list, the delivery path and
// forwarded control calls: whoever lets go last removes it, so no thread
// deletes a decoder another is still calling.
struct PreloadEntry {
  PreloadEntry() = default;
  ~PreloadEntry();
  PreloadEntry(const PreloadEntry&) = delete;
  PreloadEntry& operator=(const PreloadEntry&) = delete;

  IAudioBase* decoder = nullptr;  // owned
  TrackId id{};
  bool isDSD = false;
  audioInfo_t info{};
  bool dsdNative = false;  // guarded by the host's listLock
  bool converted = false;  // played through a ConvertingSource
  PluginMemObjContainer* container = nullptr;
};

using EntryPtr = std::shared_ptr<PreloadEntry>;

// Clears a buffer set's in-use mark under its lock; null is ignored.
void releaseMemoryObject(PluginMemObjContainer* container);
