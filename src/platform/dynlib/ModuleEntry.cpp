// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dynlib/ModuleEntry.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/debug/DebugOutput.h"

namespace platform {
namespace {
// Writes a single line naming the module's path; while debug output is off the refusal leaves no
// trace.
void refuse(const DynamicLibrary& module, const char* why) {
  const std::string line = "[ERROR] " + module.path() + " refused: " + why + "\n";
  debugOutput(line.c_str());
}

// "IABS" from 0x49414253; anything unprintable shows as '?'.
struct InterfaceName {
  // Four characters plus the terminating zero that the empty initializer sets.
  char text[5];
  explicit InterfaceName(std::uint32_t id) : text{} {
    for (int i = 0; i < 4; ++i) {
      // The most significant byte comes first: i = 0 shifts by 24.
      const auto c = static_cast<char>((id >> (24 - 8 * i)) & 0xffu);
      text[i] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }
  }
};
}  // namespace

void* versionedCreateInstance(const DynamicLibrary& module, const ModuleVersion& expected) {
  // The version symbol is read as a ModuleVersion object, not called as a function.
  const auto* found = static_cast<const ModuleVersion*>(module.symbol(kModuleVersionSymbol));
  if (found == nullptr) {
    refuse(module, "it exports no interface version");
    return nullptr;
  }
  // Both fields must match exactly, so a newer version is refused just like an older one.
  if (found->interfaceId != expected.interfaceId || found->version != expected.version) {
    char why[160];
    // A message longer than the buffer is cut short by snprintf rather than overrunning it.
    std::snprintf(why, sizeof why, "built for %s version %u, this build expects %s version %u",
                  InterfaceName(found->interfaceId).text, found->version, InterfaceName(expected.interfaceId).text,
                  expected.version);
    refuse(module, why);
    return nullptr;
  }
  // This can still be null when the module exports no CreateInstance.
  return module.symbol("CreateInstance");
}

}  // namespace platform
