// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/CommonBuffer.h"

// The buffer set one prepared track borrows from the decoder host: the
// streaming queue and two work buffers for the read thread.
class PluginMemObjContainer {
 public:
  static constexpr std::uint32_t kQueueBytes = 2'359'296;
  static constexpr std::uint32_t kWorkBufferBytes = 294'912;

  // queueBytes 0 leaves the queue without storage (its owner gives it later).
  explicit PluginMemObjContainer(std::uint32_t queueBytes = kQueueBytes);
  ~PluginMemObjContainer();
  PluginMemObjContainer(const PluginMemObjContainer&) = delete;
  PluginMemObjContainer& operator=(const PluginMemObjContainer&) = delete;

  std::mutex lock;
  bool inUse = false;
  CommonBuffer buffer;
  std::unique_ptr<std::uint8_t[]> workBuffer;
  std::unique_ptr<std::uint8_t[]> rawBuffer;
};
