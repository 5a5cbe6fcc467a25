// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer switch, on the driver's thread: one fill of one half of the
// device buffers from the current source.
#include <cstring>

#include "engine/AsioWrapper.h"
#include "engine/cd/ProcessCD.h"

void AsioWrapper::onBufferSwitch(long bufferIndex, bool) {
  std::shared_ptr<IDecoderHost> host;
  std::shared_ptr<ProcessCD> cd;
  bool cdMode = false;
  {
    std::lock_guard<std::mutex> guard(sourceLock_);
    host = host_;
    cd = cd_;
    cdMode = cdMode_;
  }
  const long index = bufferIndex & 1;
  if (!cdMode && host) {
    if (!fillFromHost(index, host)) return;
  } else if (cdMode && cd) {
    if (!fillFromCd(index, cd)) return;
  }
  if (asio::AsioDriver* driver = drivers_.driver()) driver->outputReady();
}

bool AsioWrapper::fillFromHost(long index, const std::shared_ptr<IDecoderHost>& host) {
  if (host->getExpandToRAM()) {
    for (auto& plane : planes_) std::memset(plane.data(), 0, plane.size());
    if (!host->createBufferDataUseRAM(planePointers_.data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                      sampleBits_, pcm_)) {
      sendTrackFinished();
      return false;
    }
    return copyPlanes(index);
  }
  // Direct: the decoder host writes straight into the device buffers.
  return host->createBufferData(devicePointers_[index].data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                sampleBits_, pcm_);
}

bool AsioWrapper::fillFromCd(long index, const std::shared_ptr<ProcessCD>& cd) {
  for (auto& plane : planes_) std::memset(plane.data(), 0, plane.size());
  if (cd->getExpandToRAM()) {
    if (!cd->createBufferDataUseRAM(planePointers_.data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                    sampleBits_, pcm_)) {
      sendTrackFinished();
      return false;
    }
  } else if (!cd->createBufferData(planePointers_.data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                   sampleBits_, pcm_)) {
    return false;
  }
  return copyPlanes(index);
}

bool AsioWrapper::copyPlanes(long index) {
  if (devicePointers_[index].size() != planes_.size()) return false;
  for (std::size_t c = 0; c < planes_.size(); ++c) {
    std::memcpy(devicePointers_[index][c], planes_[c].data(), planes_[c].size());
  }
  return true;
}

void AsioWrapper::sendTrackFinished() {
  if (EventCallback fn = callback_.load()) fn(0, TrackFinished, nullptr, 0, nullptr);
}
