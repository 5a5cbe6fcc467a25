// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixtures/TempDir.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/file/File.h"

namespace {

void anchor() {}

TEST(DynamicLibrary, RelativeNamesResolveBesideTheLoadingModule) {
  const std::string dir = platform::moduleDirectory(reinterpret_cast<const void*>(&anchor));
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // This test program lives in the build's bin folder: the real file, not a
  // link to it (see the symlink test below, which runs this one).
  EXPECT_TRUE(std::filesystem::exists(dir + "platform_tests"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "platform_tests"));

  platform::DynamicLibrary lib;
  EXPECT_FALSE(lib.load("no-such-module.so", reinterpret_cast<const void*>(&anchor)));
  EXPECT_FALSE(lib.isLoaded());
  EXPECT_FALSE(lib.lastError().empty());
  EXPECT_EQ(lib.path(), dir + "no-such-module.so");
}

// Installed programs are started through /usr/bin symlinks, by path or by bare
// name on PATH; the module folder must still be where the real file is.
TEST(DynamicLibrary, ProgramStartedThroughASymlinkFindsItsRealFolder) {
  fixtures::TempDir dir;
  const std::string links = dir.file("bin");
  std::filesystem::create_directories(links);
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), links + "/platform_tests");
  const std::string filter = " --gtest_filter=DynamicLibrary.RelativeNamesResolveBesideTheLoadingModule >/dev/null";
  for (const std::string& command :
       {links + "/platform_tests" + filter,
        "cd '" + dir.path() + "' && PATH='" + links + ":/usr/bin:/bin' platform_tests" + filter}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

TEST(DynamicLibrary, LoadsByAbsolutePathAndResolvesSymbols) {
  platform::DynamicLibrary lib;
  ASSERT_TRUE(lib.load("libc.so.6", nullptr) || lib.load("/lib/x86_64-linux-gnu/libc.so.6", nullptr));
  EXPECT_NE(lib.symbol("strlen"), nullptr);
  EXPECT_EQ(lib.symbol("no_such_symbol_here"), nullptr);
  platform::DynamicLibrary moved = std::move(lib);
  EXPECT_TRUE(moved.isLoaded());
  EXPECT_FALSE(lib.isLoaded());
}

TEST(File, OpensUtf8PathsAndRefusesFolders) {
  fixtures::TempDir dir;
  const std::string path = dir.file("曲 テスト.bin");
  fixtures::writeFile(path, {1, 2, 3, 4, 5});
  platform::File f;
  ASSERT_TRUE(f.open(path));
  EXPECT_EQ(f.size(), 5u);
  ASSERT_TRUE(f.seek(3));
  unsigned char b[4] = {};
  EXPECT_EQ(f.read(b, 4), 2u);
  EXPECT_EQ(b[0], 4);
  EXPECT_FALSE(f.open(dir.path()));
  EXPECT_FALSE(f.isOpen());
}

}  // namespace
