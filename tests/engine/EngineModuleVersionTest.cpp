// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "contract/IOutputEngine.h"
#include "fixtures/TempDir.h"
#include "fixtures/modules/VersionedModules.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

// Codes of Error events from record, shared across the test binary.
std::vector<unsigned> errors;

void record(std::uint64_t, State state, void*, unsigned code, const TrackId*) {
  if (state == Error) errors.push_back(code);
}

// A DecoderHost.so beside the engine built for another IDecoderHost: the
// engine reports that it could not load the host and never calls into it.
TEST(EngineModules, HostOfAnotherInterfaceVersionCountsAsNotLoaded) {
  fixtures::TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", dir.file("no-system-config").c_str(), 1);
  // The engine is copied into the temp folder so it sits beside the DecoderHost.so built from
  // MODULE_HOST_NEWER.
  std::filesystem::copy_file(std::string(std::getenv("QUELDA_BIN_DIR")) + "/OutputEngine.so",
                             dir.file("OutputEngine.so"));
  std::filesystem::copy_file(MODULE_HOST_NEWER, dir.file("DecoderHost.so"));
  // Its calls() count is read at the end, and zero is expected.
  fixtures::CallCounter host(dir.file("DecoderHost.so"));
  ASSERT_TRUE(host.valid());

  platform::DynamicLibrary module;
  ASSERT_TRUE(module.load(dir.file("OutputEngine.so"), nullptr)) << module.lastError();
  auto create = reinterpret_cast<CreateOutputEngineFn>(module.symbol("CreateInstance"));
  ASSERT_NE(create, nullptr);
  std::unique_ptr<IOutputEngine> engine(create());
  engine->setCallback(&record);
  // initialize returns 1 and reports exactly one error. Only the low 24 bits of that error's code
  // are compared.
  EXPECT_EQ(engine->initialize(), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0] & 0xffffffu, 0x50100u);
  EXPECT_EQ(host.calls(), 0);
}

}  // namespace
