// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "contract/IAudioBase.h"
#include "contract/TrackId.h"

class PluginMemObjContainer;

// One prepared track. Owned by the list and shared with forwarded control
// calls; the fill only borrows it, and one taken out of the list while a fill
// runs is kept until that fill has ended, so no thread deletes a decoder
// another is still calling and the device thread never deletes one.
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
  // Set by the fill when the track has played out; the control side takes
  // it out of the list at its next call. Written under the host's listLock.
  bool finished = false;
  std::uint64_t finishedInFill = 0;  // the epoch of the fill that finished it
  PluginMemObjContainer* container = nullptr;
};

using EntryPtr = std::shared_ptr<PreloadEntry>;

// Clears a buffer set's in-use mark under its lock; null is ignored.
void releaseMemoryObject(PluginMemObjContainer* container);
