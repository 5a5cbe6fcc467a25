// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/audio/AsioTypes.h"

namespace asio {

// The format a driver runs its hardware in, in the driver's own terms.
struct DeviceFormat {
  char sampleFormat[24];  // "S32_LE", "DSD_U32_BE", "Int32LSB" ...
  long periodFrames;      // one period, in the hardware's frames
  long ringFrames;        // the whole hardware buffer; 0 when the driver does not know
};

// The range of a converter's own volume control.
struct VolumeRange {
  double minDb = 0;
  double maxDb = 0;
};

// One output driver. The buffer switch is called on the driver's own thread
// between start() and stop(); everything else on the caller's thread.
class AsioDriver {
 public:
  virtual ~AsioDriver() = default;
  virtual ASIOError init(DriverInfo* info) = 0;
  virtual ASIOError getChannels(long* numInputs, long* numOutputs) = 0;
  virtual ASIOError canSampleRate(double rate) = 0;
  virtual ASIOError getSampleRate(double* rate) = 0;
  virtual ASIOError setSampleRate(double rate) = 0;
  virtual ASIOError getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) = 0;
  virtual ASIOError createBuffers(BufferInfo* infos, long numChannels, long bufferSize, const Callbacks* callbacks) = 0;
  virtual ASIOError disposeBuffers() = 0;
  virtual ASIOError getChannelInfo(ChannelInfo* info) = 0;
  virtual ASIOError start() = 0;
  virtual ASIOError stop() = 0;
  virtual ASIOError outputReady() = 0;
  virtual ASIOError future(long selector, void* opt) = 0;
  // A drivers.ini setting that made init() fail, in full: DriverInfo's
  // message holds 123 bytes, too few for a path, a section and a key.
  virtual std::string settingsError() const { return {}; }
  // After createBuffers(): what the hardware was set to. False from a driver
  // that cannot tell; the host then names the ASIO sample type instead.
  virtual bool describeFormat(DeviceFormat* format) {
    (void)format;
    return false;
  }
  // A clock that runs only as fast as the source delivers (an offline
  // render): a fill may wait for the source rather than play silence.
  virtual bool waitsForSource() const { return false; }
  // The host had no data for this period and filled it with silence.
  virtual void sourceUnderrun() {}
  // A device that only records what it is sent: DoP reaches no speaker, so
  // it needs nobody's word that it decodes DoP.
  virtual bool takesDopUnasked() const { return false; }
  // The converter's own volume control: it changes the analogue level, never
  // the samples. False from a device without one. Usable without init(), and
  // beside another instance that plays: the control is the device's, not the
  // session's.
  virtual bool volumeRange(VolumeRange* range) {
    (void)range;
    return false;
  }
  virtual bool getVolumeDb(double* db) {
    (void)db;
    return false;
  }
  // To the nearest level the control has.
  virtual bool setVolumeDb(double db) {
    (void)db;
    return false;
  }
};

}  // namespace asio
