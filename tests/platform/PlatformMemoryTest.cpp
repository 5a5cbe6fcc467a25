// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/TempDir.h"
#include "platform/memory/PageMemory.h"
#include "platform/memory/PhysicalMemory.h"
#include "platform/random/RandomId.h"

namespace {

TEST(PhysicalMemory, ReadsMemAvailable) {
  // MemAvailable is given in kB and comes back in bytes: 2048 kB gives 2,097,152. A missing
  // MemAvailable line or a figure that is not a number both give 0.
  EXPECT_EQ(platform::parseMemAvailable("MemTotal: 100 kB\nMemFree:  5 kB\nMemAvailable:    2048 kB\n"), 2048u * 1024u);
  EXPECT_EQ(platform::parseMemAvailable("MemTotal: 100 kB\n"), 0u);
  EXPECT_EQ(platform::parseMemAvailable("MemAvailable: junk\n"), 0u);
  // This call reads the real system, so only a positive result can be required.
  EXPECT_GT(platform::availablePhysicalMemory(), 0u);
}

TEST(PageMemory, GivesZeroedWritablePages) {
  // 262,144 bytes is 256 KiB. The first and last bytes must read zero, and the memset over the
  // whole range then writes every byte before the pages are released.
  const std::size_t bytes = 262'144;
  auto* p = static_cast<unsigned char*>(platform::allocatePages(bytes));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[bytes - 1], 0);
  std::memset(p, 0xAB, bytes);
  platform::releasePages(p, bytes);
  // A zero-byte request returns null rather than a mapping.
  EXPECT_EQ(platform::allocatePages(0), nullptr);
}

TEST(RandomId, VersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const TrackId id = platform::newTrackId();
    // Version 4 layout: the high nibble of byte 6 must be 4 and the top two bits of byte 8 must be
    // binary 10.
    EXPECT_EQ(id.bytes[6] >> 4, 4);
    EXPECT_EQ(id.bytes[8] >> 6, 2);
    // Each id is kept as its 16 raw bytes, so a set size of 100 means no two ids were equal.
    seen.insert(std::string(reinterpret_cast<const char*>(id.bytes), 16));
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace

namespace {

// A fake /proc and /sys: meminfo, the process's cgroup lines and the cgroup
// files given, each path relative to the tree.
struct MemoryCase {
  const char* what;
  // Pairs of a path relative to the temporary tree and the file's text; proc/meminfo is added to
  // every case by the loop.
  std::vector<std::pair<std::string, std::string>> files;
  // The expected result in bytes.
  std::uint64_t available;
};

constexpr std::uint64_t kMiB = 1024 * 1024;
// 8,388,608 kB is 8192 MiB, the answer whenever no cgroup limit is lower.
const std::string kMeminfo = "MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n";  // 8 GiB available
// The cgroup v2 line: the hierarchy path maps to sys/fs/cgroup/user.slice/app.scope.
const std::string kV2 = "0::/user.slice/app.scope\n";
const std::string kV1 = "12:pids:/\n4:cpuacct,memory:/box/app\n0::/\n";

// A cgroup file's text for n MiB in bytes, newline-terminated: mib(1) is "1048576\n".
std::string mib(std::uint64_t n) { return std::to_string(n * kMiB) + "\n"; }

// The expected figures are the limit minus the usage, and the lowest of these wins against
// MemAvailable. For v2, 1024 − 300 = 724. With a parent limit, the own max is "max", so the
// parent's 2048 − 1500 = 548 applies. Usage above the limit gives 0, and a 64 GiB limit leaves
// 8192. At the mount root, 1024 − 24 = 1000. For v1, 1024 − 200 = 824, and in the container 1024 −
// 1000 = 24.
TEST(PhysicalMemory, CgroupLimitLowersTheAvailableFigure) {
  const std::string v2 = "sys/fs/cgroup/user.slice/app.scope/";
  const std::string v2Parent = "sys/fs/cgroup/user.slice/";
  const std::string v1 = "sys/fs/cgroup/memory/box/app/";
  const std::vector<MemoryCase> cases = {
      {"no cgroup file", {}, 8192 * kMiB},
      {"v2 limit",
       {{"proc/self/cgroup", kV2}, {v2 + "memory.max", mib(1024)}, {v2 + "memory.current", mib(300)}},
       724 * kMiB},
      {"v2 no limit",
       {{"proc/self/cgroup", kV2}, {v2 + "memory.max", "max\n"}, {v2 + "memory.current", mib(300)}},
       8192 * kMiB},
      {"v2 limit on the parent",
       {{"proc/self/cgroup", kV2},
        {v2 + "memory.max", "max\n"},
        {v2 + "memory.current", mib(100)},
        {v2Parent + "memory.max", mib(2048)},
        {v2Parent + "memory.current", mib(1500)}},
       548 * kMiB},
      {"v2 usage above the limit",
       {{"proc/self/cgroup", kV2}, {v2 + "memory.max", mib(512)}, {v2 + "memory.current", mib(600)}},
       0},
      {"v2 limit above MemAvailable",
       {{"proc/self/cgroup", kV2}, {v2 + "memory.max", mib(65536)}, {v2 + "memory.current", mib(1)}},
       8192 * kMiB},
      {"v2 namespaced: the cgroup is the mount's root",
       {{"proc/self/cgroup", "0::/\n"},
        {"sys/fs/cgroup/memory.max", mib(1024)},
        {"sys/fs/cgroup/memory.current", mib(24)}},
       1000 * kMiB},
      {"v1 limit",
       {{"proc/self/cgroup", kV1}, {v1 + "memory.limit_in_bytes", mib(1024)}, {v1 + "memory.usage_in_bytes", mib(200)}},
       824 * kMiB},
      {"v1 unlimited",
       {{"proc/self/cgroup", kV1},
        {v1 + "memory.limit_in_bytes", "9223372036854771712\n"},
        {v1 + "memory.usage_in_bytes", mib(200)}},
       8192 * kMiB},
      {"v1 container: the host's path is not mounted, the mount's root is the cgroup",
       {{"proc/self/cgroup", kV1},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", mib(1024)},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", mib(1000)}},
       24 * kMiB},
      {"unreadable figures are no limit",
       {{"proc/self/cgroup", kV2}, {v2 + "memory.max", "junk\n"}, {v2 + "memory.current", mib(1)}},
       8192 * kMiB},
  };
  // A fresh temporary tree for each case, so files written for one case cannot satisfy the next.
  for (const MemoryCase& c : cases) {
    fixtures::TempDir dir;
    std::vector<std::pair<std::string, std::string>> files = c.files;
    files.emplace_back("proc/meminfo", kMeminfo);
    for (const auto& [path, text] : files) {
      const std::filesystem::path full = std::filesystem::path(dir.path()) / path;
      std::filesystem::create_directories(full.parent_path());
      fixtures::writeFile(full.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // The proc and sys roots are passed in, so the function reads the fake tree instead of the
    // host's.
    EXPECT_EQ(platform::availablePhysicalMemory(dir.path() + "/proc", dir.path() + "/sys"), c.available) << c.what;
  }
}

}  // namespace
