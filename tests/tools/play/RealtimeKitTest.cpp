// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-play as an ordinary user gets its device thread into real time
// through RealtimeKit: a service of ours on a private bus used as the system bus.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
// GCC 12 at -O1 with the sanitizers reports an uninitialised std::function
// inside <regex>'s automaton, a false positive in the library's own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <sstream>

#include "fixtures/PrivateBus.h"
#include "fixtures/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Reads the whole file into a string; a file that cannot be opened yields an empty string, so the
// later find checks fail instead of throwing.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the player as an ordinary user, so it cannot raise its own scheduling and must ask the
// service over the private bus, which both processes reach through DBUS_SYSTEM_BUS_ADDRESS; the
// test then reads the service's log and the player's capture record.
TEST(RealtimeKit, AnOrdinaryUsersDeviceThreadIsMadeRealtimeByTheService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the player as another user";
  fixtures::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  fixtures::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  fixtures::ChildProcess service({QUELDA_TEST_REALTIME_SERVICE}, {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}},
                                 dir.file("service.log"));
  // The service prints "ready" only after it owns its bus name, so waiting here keeps the player's
  // call from reaching the bus before anyone answers it.
  ASSERT_TRUE(service.waitForLine("ready", 5s)) << service.output();

  // 0.3 s of a 440 Hz sine at 48 kHz, 16-bit stereo; -R keeps sox's output repeatable.
  ASSERT_EQ(std::system(("sox -R -n -r 48000 -b 16 -c 2 '" + dir.file("a.wav") + "' synth 0.3 sine 440").c_str()), 0);
  ::chmod(dir.file("a.wav").c_str(), 0644);
  const std::string captures = dir.file("captures");
  std::filesystem::create_directory(captures);
  ::chmod(captures.c_str(), 0777);
  // setpriv drops to nobody and nogroup and clears supplementary groups; emptying the session bus
  // address and XDG_RUNTIME_DIR leaves the system bus as the only route, and the XDG paths keep
  // any user configuration out.
  fixtures::ChildProcess player(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
       std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-play", "--capture", captures, dir.file("a.wav")},
      {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
       {"DBUS_SESSION_BUS_ADDRESS", ""},
       {"XDG_RUNTIME_DIR", ""},
       {"HOME", dir.path()},
       {"XDG_CONFIG_HOME", dir.file("config")},
       {"XDG_CONFIG_DIRS", dir.file("none")}},
      dir.file("play.log"));
  ASSERT_EQ(player.wait(30s), 0) << player.output();

  const std::string log = service.output();
  std::smatch call;
  // Fields in the order the service prints them: caller pid, thread id, priority, thread check and
  // the soft/hard RLIMIT_RTTIME.
  ASSERT_TRUE(std::regex_search(
      log, call, std::regex(R"(call pid=(\d+) tid=(\d+) priority=(\d+) thread-of-caller=(\w+) rttime=(\S+))")))
      << log;
  EXPECT_EQ(call[1].str(), std::to_string(player.pid())) << "the player itself asked";
  EXPECT_NE(call[2].str(), call[1].str()) << "a thread of its own, not the main thread";
  // The service refuses anything above 20, its MaxRealtimePriority.
  EXPECT_EQ(call[3].str(), "20") << "clamped to MaxRealtimePriority";
  EXPECT_EQ(call[4].str(), "yes");
  // Both limits must already equal the service's RTTimeUSecMax of 200000 µs when the call arrives.
  EXPECT_EQ(call[5].str(), "200000/200000") << "RLIMIT_RTTIME capped before the call";
  EXPECT_NE(log.find("granted\n"), std::string::npos) << log;

  // The first capture record the player writes into the captures directory.
  const std::string record = readText(captures + "/capture-0001.json");
  EXPECT_NE(record.find("\"realtimeRoute\": \"rtkit\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"realtimePriority\": true"), std::string::npos) << record;
}

}  // namespace
