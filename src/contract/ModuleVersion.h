// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Modules are built apart from the code that loads them. Beside CreateInstance
// each module exports the interface it implements and that interface's
// version; a loader compares both with what it was built against before it
// calls CreateInstance, so a stale module is refused instead of being called
// through a vtable of another shape.
struct ModuleVersion {
  std::uint32_t interfaceId;  // four characters naming the interface
  std::uint32_t version;      // raised whenever the interface's slots or records change
};

inline constexpr ModuleVersion kAudioBaseVersion{0x49414253u /* "IABS" */, 4};
inline constexpr ModuleVersion kDecoderHostVersion{0x49444348u /* "IDCH" */, 2};
inline constexpr ModuleVersion kOutputEngineVersion{0x494F454Eu /* "IOEN" */, 3};

// The name of the exported datum, looked up beside "CreateInstance".
inline constexpr const char* kModuleVersionSymbol = "CreateInstanceVersion";

// Placed once in a module, next to its CreateInstance:
//   QUELDA_MODULE_VERSION(kAudioBaseVersion);
#define QUELDA_MODULE_VERSION(value) \
  extern "C" __attribute__((visibility("default"))) const ModuleVersion CreateInstanceVersion = value
