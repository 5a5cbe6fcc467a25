// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/PluginMemObjContainer.h"

// The two work buffers are allocated here whatever queueBytes is; only the queue's storage depends
// on it.
PluginMemObjContainer::PluginMemObjContainer(std::uint32_t queueBytes)
    : workBuffer(new std::uint8_t[kWorkBufferBytes]), rawBuffer(new std::uint8_t[kWorkBufferBytes]) {
  // With queueBytes 0 the queue keeps capacity 0 until its owner calls setStorage.
  if (queueBytes > 0) buffer.setStorage(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[queueBytes]), queueBytes);
}

// release() drops the storage and wakes any thread waiting on the queue.
PluginMemObjContainer::~PluginMemObjContainer() { buffer.release(); }
