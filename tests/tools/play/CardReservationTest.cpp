// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-play on an ALSA driver whose card is reserved on a private session
// bus by a stand-in sound server: it is asked, lets go or refuses, takes the
// card back, or takes it away while we play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "fixtures/PrivateBus.h"
#include "fixtures/TempDir.h"

namespace {

using namespace std::chrono_literals;
using fixtures::ChildProcess;

constexpr const char* kHolder = QUELDA_TEST_RESERVATION_HOLDER;

class CardReservationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    ASSERT_EQ(std::system(("sox -R -n -r 44100 -b 16 -c 2 '" + dir.file("a.wav") + "' synth 0.5 sine 300").c_str()), 0);
  }
  void writeDrivers(const std::string& pcm) {
    std::ofstream(dir.file("drivers.ini")) << "[Bench DAC]\nbackend = alsa\npcm = " << pcm << "\ncard = 0\n";
  }
  // The stand-in server: card, priority, name, mode, delay (see ReservationHolder.cpp).
  std::unique_ptr<ChildProcess> holder(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), kHolder);
    return std::make_unique<ChildProcess>(args, env(), dir.file(log));
  }
  // No fallback to the desktop's own bus in $XDG_RUNTIME_DIR.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", address}, {"XDG_RUNTIME_DIR", ""}};
  }
  // quelda-play on the driver above, to its end; its exit status.
  int play(const std::vector<std::string>& files, std::string& output) {
    std::vector<std::string> argv = {std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-play",
                                     "--drivers",
                                     dir.file("drivers.ini"),
                                     "--device",
                                     "Bench DAC",
                                     "--no-device-check"};
    argv.insert(argv.end(), files.begin(), files.end());
    auto e = env();
    e.emplace_back("XDG_CONFIG_HOME", dir.file("config"));
    e.emplace_back("XDG_CONFIG_DIRS", dir.file("none"));
    ChildProcess player(argv, e, dir.file("play.log"));
    const int status = player.wait(30s);
    output = player.output();
    return status;
  }

  fixtures::TempDir dir;
  fixtures::PrivateBus bus;
  std::string address = bus.address();
};

TEST_F(CardReservationTest, TheServerLetsGoAndGetsTheCardBackAfterThePlaylist) {
  writeDrivers("null");
  auto server = holder({"0", "-20", "Test Sound Server", "hold"}, "server.log");
  ASSERT_TRUE(server->waitForLine("ready", 5s)) << server->output();
  std::string output;
  EXPECT_EQ(play({dir.file("a.wav")}, output), 0) << output;
  EXPECT_NE(output.find("end of playlist"), std::string::npos) << output;
  EXPECT_EQ(output.find("error"), std::string::npos) << output;
  // Asked with our priority, and the name is back within a second of the end.
  EXPECT_TRUE(server->waitForLine("asked 10 yes", 0ms)) << server->output();
  EXPECT_TRUE(server->waitForLine("reacquired", 1s)) << server->output();
}

TEST_F(CardReservationTest, AServerThatKeepsTheCardIsNamedAndNothingPlays) {
  writeDrivers("null");
  auto server = holder({"0", "-20", "Stubborn Server", "refuse"}, "server.log");
  ASSERT_TRUE(server->waitForLine("ready", 5s)) << server->output();
  std::string output;
  EXPECT_EQ(play({dir.file("a.wav")}, output), 1) << output;
  EXPECT_NE(output.find("error 01070301 Playback error: " + dir.file("a.wav") +
                        " — the driver did not start (error code = 01070301) - card 0 is in use by Stubborn Server "
                        "(pid " +
                        std::to_string(server->pid()) + "), which did not release it"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("state playing"), std::string::npos) << output;
}

// Ctrl+C while a holder keeps us waiting for its answer is an interrupt.
TEST_F(CardReservationTest, InterruptedWhileWaitingForTheHolderExitsAsInterrupted) {
  writeDrivers("null");
  auto server = holder({"0", "-20", "Silent Server", "silent"}, "server.log");
  ASSERT_TRUE(server->waitForLine("ready", 5s)) << server->output();
  auto e = env();
  e.emplace_back("XDG_CONFIG_HOME", dir.file("config"));
  e.emplace_back("XDG_CONFIG_DIRS", dir.file("none"));
  ChildProcess player({std::string(std::getenv("QUELDA_BIN_DIR")) + "/quelda-play", "--drivers",
                       dir.file("drivers.ini"), "--device", "Bench DAC", "--no-device-check", dir.file("a.wav")},
                      e, dir.file("play.log"));
  ASSERT_TRUE(server->waitForLine("asked 10 silent", 10s)) << server->output();
  ASSERT_EQ(::kill(player.pid(), SIGINT), 0);
  EXPECT_EQ(player.wait(30s), 130) << player.output();
  EXPECT_EQ(player.output().find("nothing could start"), std::string::npos) << player.output();
  EXPECT_EQ(player.output().find("did not release it"), std::string::npos) << player.output();
}

// The card is a pipe the test drains at about twice real time, so playback
// lasts long enough to be interrupted.
TEST_F(CardReservationTest, ACardTakenWhilePlayingStopsWithTheTakersName) {
  const std::string fifo = dir.file("card.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  writeDrivers("{ type file slave.pcm { type null } file \"" + fifo + "\" format raw }");
  ASSERT_EQ(std::system(("sox -R -n -r 44100 -b 16 -c 2 '" + dir.file("long.wav") + "' synth 20 sine 300").c_str()), 0);
  std::atomic<bool> done{false};
  std::thread drain([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char chunk[4096];
    while (fd >= 0 && ::read(fd, chunk, sizeof chunk) > 0) std::this_thread::sleep_for(5ms);
    if (fd >= 0) ::close(fd);
    done = true;
  });
  auto taker = holder({"0", "2147483647", "Test Taker", "take", "700"}, "taker.log");
  std::string output;
  const int status = play({dir.file("long.wav")}, output);
  if (!done) {
    // The player never opened the pipe: let the reader go.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  drain.join();
  EXPECT_TRUE(taker->waitForLine("took", 1s)) << taker->output();
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("state playing 0"), std::string::npos) << output;
  EXPECT_NE(output.find("error 01080300 Device disconnected. - the card was taken by Test Taker (pid " +
                        std::to_string(taker->pid()) + ")"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("state stopped"), std::string::npos) << output;
  EXPECT_EQ(output.find("end of playlist"), std::string::npos) << output;
}

TEST_F(CardReservationTest, WithoutASessionBusTheCardOpensPlainly) {
  writeDrivers("null");
  for (const std::string& nowhere : std::vector<std::string>{"", "unix:path=" + dir.file("no-bus")}) {
    SCOPED_TRACE(nowhere);
    address = nowhere;
    std::string output;
    EXPECT_EQ(play({dir.file("a.wav")}, output), 0) << output;
    EXPECT_NE(output.find("end of playlist"), std::string::npos) << output;
  }
}

}  // namespace
