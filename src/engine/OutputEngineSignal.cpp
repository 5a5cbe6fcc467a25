// SPDX-License-Identifier: GPL-3.0-or-later
// The signal path of each device session: what the source delivers and what
// the device was set to, kept for the player to show.
#include <cctype>
#include <string>

#include "contract/PluginType.h"
#include "engine/OutputEngine.h"
#include "engine/SignalPath.h"

void OutputEngine::recordSession(int pluginType, const audioInfo_t& info, const std::string& path) {
  engine::SessionFacts f;
  f.dsdSource = PluginType::isDsd(pluginType);
  f.lossySource = pluginType == PluginType::Mp3;
  f.source = pluginType == 0 ? "CD-DA" : engine::sourceName(pluginType);
  // The general decoder covers many formats: the file's own extension names it.
  std::string extension;
  if (pluginType == PluginType::Av) {
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
      for (const char c : path.substr(dot + 1))
        extension += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      f.source = extension.c_str();
    }
  }
  // The stream record carries DSD at 1/16 of its 1-bit rate.
  f.sourceRate = f.dsdSource ? info.sampleRate * 16 : info.sampleRate;
  f.sourceBits = info.bitsPerSample;
  f.sourceChannels = info.channels;
  f.deviceName = driverName_.c_str();
  const asio::DeviceFormat& format = asio_->deviceFormat();
  f.sampleFormat = format.sampleFormat;
  f.nativeDsd = asio_->nativeDsdActive();
  f.deviceRate = asio_->deviceRate();
  f.deviceBits = static_cast<unsigned>(asio_->sampleBits());
  f.deviceChannels = static_cast<unsigned>(asio_->channelCount());
  f.periodFrames = format.periodFrames;
  f.ringFrames = format.ringFrames;
  f.dsdToPcm = asio_->conversion() == AsioWrapper::Conversion::DsdToPcm;
  f.resampled = asio_->conversion() == AsioWrapper::Conversion::Resampled;
  f.hardwareVolume = getVolume(driverName_, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> guard(signalLock_);
  signalPath_ = engine::describeSession(f, signalPath_.session + 1);
}

bool OutputEngine::getSignalPath(signalPath_t& path) {
  std::lock_guard<std::mutex> guard(signalLock_);
  if (signalPath_.session == 0) return false;
  path = signalPath_;
  return true;
}
