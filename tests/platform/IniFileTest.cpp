// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "fixtures/TempDir.h"
#include "platform/config/IniFile.h"

namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void setModified(const std::string& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Repeated sections merge and a repeated key keeps its first place with the last value;
// lookups by name stay right with many sections (they are indexed, not scanned).
TEST(IniFile, RepeatedNamesMergeAndManySectionsResolve) {
  std::string text = "top=0\n[a]\nk=1\nx=2\n[b]\nk=3\n[a]\nk=4\n";
  for (int i = 0; i < 20000; ++i) text += "[s" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
  const platform::IniFile file = platform::IniFile::parse(text);
  ASSERT_EQ(file.sections().size(), 3u + 20000u);
  const platform::IniSection* a = file.section("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->entries().size(), 2u);
  EXPECT_EQ(a->entries()[0].first, "k");
  EXPECT_EQ(a->value("k"), "4");
  EXPECT_EQ(file.section("")->value("top"), "0");
  EXPECT_EQ(file.section("s19999")->integer("v", -1), 19999);
  EXPECT_EQ(file.section("s20000"), nullptr);
  EXPECT_EQ(platform::IniFile::parse(file.text()).text(), file.text());
}

// A polled file is read again when it changes and not while it stays the same.
TEST(IniFile, CachedLoadRereadsOnlyChangedFiles) {
  fixtures::TempDir dir;
  const std::string path = dir.file("devices.ini");
  writeText(path, "[d]\nk=1\n");
  setModified(path, 1000000000);
  EXPECT_EQ(platform::IniFile::loadCached(path)->section("d")->value("k"), "1");

  // Same size, inode and time: the cached copy answers, so the file was not read.
  writeText(path, "[d]\nk=2\n");
  setModified(path, 1000000000);
  EXPECT_EQ(platform::IniFile::loadCached(path)->section("d")->value("k"), "1");

  setModified(path, 1000000001);
  EXPECT_EQ(platform::IniFile::loadCached(path)->section("d")->value("k"), "2");

  // A file just written is read every time, whatever its stamp.
  writeText(path, "[d]\nk=3\n");
  EXPECT_EQ(platform::IniFile::loadCached(path)->section("d")->value("k"), "3");
  writeText(path, "[d]\nk=4\n");
  EXPECT_EQ(platform::IniFile::loadCached(path)->section("d")->value("k"), "4");

  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_FALSE(platform::IniFile::loadCached(path).has_value());
}

// A save that cannot complete leaves neither the temporary file nor a changed target.
TEST(IniFile, FailedSaveLeavesNoTemporaryFile) {
  fixtures::TempDir dir;
  const std::string target = dir.file("folder");
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  std::ofstream(target + "/keep") << "x";  // a non-empty folder cannot be replaced by rename
  platform::IniFile file = platform::IniFile::parse("[a]\nk=1\n");
  EXPECT_FALSE(file.save(target));
  struct stat st {};
  EXPECT_NE(::stat((target + ".tmp").c_str(), &st), 0);
  EXPECT_TRUE(file.save(dir.file("ok.ini")));
  EXPECT_EQ(platform::IniFile::load(dir.file("ok.ini"))->section("a")->value("k"), "1");
}

}  // namespace
