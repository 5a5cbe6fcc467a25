// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "contract/IDecoderHost.h"
#include "fixtures/TempDir.h"
#include "fixtures/modules/VersionedModules.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

// A host in a folder of its own, whose plug-in folder holds stand-ins under
// the plug-ins' file names: only the one built against the host's IAudioBase
// may have its CreateInstance called, however the host is asked.
TEST(DecoderHostModules, PluginOfAnotherInterfaceVersionIsNeverCalled) {
  fixtures::TempDir dir;
  std::filesystem::copy_file(std::string(std::getenv("QUELDA_BIN_DIR")) + "/DecoderHost.so",
                             dir.file("DecoderHost.so"));
  std::filesystem::create_directory(dir.file("plugin"));
  const struct {
    const char* file;
    const char* module;
    bool called;
  } table[] = {{"WaveSource.so", MODULE_NEWER, false},
               {"AiffSource.so", MODULE_CURRENT, true},
               {"AlacSource.so", MODULE_OTHER_INTERFACE, false},
               {"DsdiffSource.so", MODULE_UNVERSIONED, false}};
  std::vector<std::unique_ptr<fixtures::CallCounter>> counters;
  for (const auto& row : table) {
    const std::string path = dir.file(std::string("plugin/") + row.file);
    std::filesystem::copy_file(row.module, path);
    counters.push_back(std::make_unique<fixtures::CallCounter>(path));
    ASSERT_TRUE(counters.back()->valid()) << path;
  }

  platform::DynamicLibrary module;
  ASSERT_TRUE(module.load(dir.file("DecoderHost.so"), nullptr)) << module.lastError();
  auto create = reinterpret_cast<CreateDecoderHostFn>(module.symbol("CreateInstance"));
  ASSERT_NE(create, nullptr);
  std::unique_ptr<IDecoderHost> host(create());
  host->loadDllModules();
  std::vector<_tagPluginVersionInfo> versions;
  EXPECT_TRUE(host->getVersionInfos(versions));
  EXPECT_TRUE(versions.empty());  // the one it may call makes nothing
  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t offset = 0, size = 0;
  EXPECT_FALSE(host->getAudioInfo(dir.file("a.wav").c_str(), info, tags, offset, size));

  for (std::size_t i = 0; i < counters.size(); ++i) {
    SCOPED_TRACE(table[i].file);
    if (table[i].called) {
      EXPECT_GT(counters[i]->calls(), 0);
    } else {
      EXPECT_EQ(counters[i]->calls(), 0);
    }
  }
}

}  // namespace
