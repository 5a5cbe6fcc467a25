// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fixtures/TempDir.h"
#include "platform/config/IniFile.h"
#include "platform/file/File.h"

namespace {

// Only regular files are read. A FIFO with no writer would block the open
// (and the player) for ever; a device or a folder is no audio file either.
TEST(RegularFileOpen, OnlyRegularFilesOpenAndNoneBlocks) {
  fixtures::TempDir dir;
  const std::string regular = dir.file("a.ini");
  fixtures::writeFile(regular, {'[', 's', ']', '\n', 'k', '=', '1', '\n'});
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    bool opens;
  };
  // The FIFO comes last: before it was refused, it hung rather than failed.
  const Case cases[] = {
      {regular, true}, {dir.path(), false}, {"/dev/null", false}, {dir.file("none"), false}, {fifo, false}};
  for (const Case& c : cases) {
    platform::File f;
    EXPECT_EQ(f.open(c.path), c.opens) << c.path;
    EXPECT_EQ(platform::IniFile::load(c.path).has_value(), c.opens) << c.path;
    std::uint64_t size = 0;
    const int fd = platform::openRegularFile(c.path, &size);
    EXPECT_EQ(fd >= 0, c.opens) << c.path;
    if (fd >= 0) {
      EXPECT_EQ(size, 8u);
      platform::closeFile(fd);
    }
  }
  platform::File f;
  ASSERT_TRUE(f.open(regular));
  char text[3] = {};
  EXPECT_EQ(f.read(text, 3), 3u);
  EXPECT_EQ(std::string(text, 3), "[s]");
  EXPECT_EQ(f.size(), 8u);
}

}  // namespace
