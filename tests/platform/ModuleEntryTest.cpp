// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "fixtures/modules/VersionedModules.h"
#include "platform/debug/DebugOutput.h"
#include "platform/dynlib/ModuleEntry.h"

namespace {

using CountedFactory = void* (*)();

// Each fixture module goes through versionedCreateInstance against kAudioBaseVersion. An accepted
// module must hand out a factory that runs exactly once when called. A refused module must give
// null and one stderr line. Its factory must never run, so the call counter must stay at zero.
TEST(ModuleEntry, OnlyAModuleOfTheExpectedInterfaceAndVersionIsHandedOut) {
  // Versions from the contract, so raising one does not silently change what is tested.
  const std::string current = std::to_string(kAudioBaseVersion.version);
  // One above the current version, so the refusal text must name both the module's newer number
  // and the number this build expects.
  const std::string newer = std::to_string(kAudioBaseVersion.version + 1);
  const struct {
    const char* module;
    // The text expected after "refused: " in the captured error line.
    std::string debugLine;  // empty: accepted
  } table[] = {
      {MODULE_CURRENT, ""},
      {MODULE_NEWER, "built for IABS version " + newer + ", this build expects IABS version " + current},
      {MODULE_OTHER_INTERFACE, "built for IDCH version " + current + ", this build expects IABS version " + current},
      {MODULE_UNVERSIONED, "it exports no interface version"}};
  // Debug output is switched on so refusals reach stderr for capture, and switched off again after
  // the loop so later tests print nothing.
  platform::setDebugOutputEnabled(true);
  for (const auto& row : table) {
    SCOPED_TRACE(row.module);
    // Counts calls into this module's exported factory; it must be valid before the load, or the
    // counts below mean nothing.
    fixtures::CallCounter counter(row.module);
    ASSERT_TRUE(counter.valid());
    platform::DynamicLibrary module;
    ASSERT_TRUE(module.load(row.module, nullptr));
    // The capture covers only versionedCreateInstance, so the captured text is exactly what that
    // call reported.
    testing::internal::CaptureStderr();
    auto create = reinterpret_cast<CountedFactory>(platform::versionedCreateInstance(module, kAudioBaseVersion));
    const std::string debug = testing::internal::GetCapturedStderr();
    if (row.debugLine.empty()) {
      ASSERT_NE(create, nullptr);
      EXPECT_EQ(debug, "");
      // The counted factory returns null; what matters is that calling the returned pointer raised
      // the count to one, so the pointer is the module's own factory.
      EXPECT_EQ(create(), nullptr);
      EXPECT_EQ(counter.calls(), 1);
    } else {
      EXPECT_EQ(create, nullptr);
      EXPECT_EQ(debug, std::string("[ERROR] ") + row.module + " refused: " + row.debugLine + "\n");
      EXPECT_EQ(counter.calls(), 0);
    }
  }
  platform::setDebugOutputEnabled(false);
}

}  // namespace
