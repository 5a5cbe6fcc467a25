// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The ASIO-style driver interface the output engine speaks: operations,
// results and constants as drivers of that kind define them, written here
// from what the engine relies on.
namespace asio {

using ASIOError = long;
inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOError ASE_SUCCESS = 0x3f4847a0;
inline constexpr ASIOError ASE_NotPresent = -1000;
inline constexpr ASIOError ASE_HWMalfunction = -999;
inline constexpr ASIOError ASE_InvalidParameter = -998;
inline constexpr ASIOError ASE_InvalidMode = -997;
inline constexpr ASIOError ASE_NoClock = -995;
inline constexpr ASIOError ASE_NoMemory = -994;

// asioMessage selector: the driver can no longer play and the host should
// stop and reopen it. Ours may carry a reason as a C string in `message`.
inline constexpr long kAsioResetRequest = 3;

inline constexpr long kAsioSetIoFormat = 0x23111961;
inline constexpr long kAsioGetIoFormat = 0x23111983;
inline constexpr long kASIOPCMFormat = 0;
inline constexpr long kASIODSDFormat = 1;

using ASIOSampleType = long;
inline constexpr ASIOSampleType ASIOSTInt16LSB = 16;
inline constexpr ASIOSampleType ASIOSTInt24LSB = 17;
inline constexpr ASIOSampleType ASIOSTInt32LSB = 18;
inline constexpr ASIOSampleType ASIOSTDSDInt8MSB1 = 33;

struct DriverInfo {
  long asioVersion;
  long driverVersion;
  char name[32];
  char errorMessage[124];
  void* sysRef;
};

struct BufferInfo {
  bool isInput;
  long channelNum;
  void* buffers[2];
};

struct ChannelInfo {
  long channel;
  bool isInput;
  bool isActive;
  long channelGroup;
  ASIOSampleType type;
  char name[32];
};

// The record passed with kAsioSetIoFormat: 512 bytes, only the type is used.
struct IoFormat {
  long formatType;
  char future[512 - sizeof(long)];
};

struct Callbacks {
  void (*bufferSwitch)(long doubleBufferIndex, bool directProcess);
  void (*sampleRateDidChange)(double rate);
  long (*asioMessage)(long selector, long value, void* message, double* opt);
  void* (*bufferSwitchTimeInfo)(void* params, long doubleBufferIndex, bool directProcess);
};

}  // namespace asio
