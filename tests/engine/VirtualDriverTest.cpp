// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "CaptureFile.h"
#include "fixtures/TempDir.h"
#include "platform/audio/DriverRegistry.h"
#include "platform/audio/virtual/CaptureWriter.h"
#include "platform/audio/virtual/VirtualDriver.h"

namespace {

using namespace asio;

// State shared with countingSwitch, which is a plain function pointer with no context argument;
// running is atomic because the switch runs on the driver's own thread.
std::atomic<VirtualDriver*> running{nullptr};
std::atomic<int> switches{0};
// The buffer table the switch writes into, set by the test before start() so the first switch
// already sees it.
BufferInfo* table = nullptr;
long tableChannels = 0;
long tableBytes = 0;

// Writes the switch number into every byte of both channels' current half.
void countingSwitch(long index, bool) {
  // fetch_add returns the old count, so the first switch gets n = 0.
  const int n = switches.fetch_add(1);
  for (long c = 0; c < tableChannels; ++c) {
    // Channel c of fill n holds n + c in every byte, so the capture check can read the fill number
    // from the left sample and n + 1 from the right; & 0xFF keeps the value a byte.
    std::memset(table[c].buffers[index], (n + static_cast<int>(c)) & 0xFF, static_cast<size_t>(tableBytes));
  }
  // Switches 0 to 4 signal ready; 5, 6 and 7 do not, which the record later counts as three failed
  // fills.
  if (n < 5) running.load()->outputReady();  // later fills "fail"
  // The eighth switch stops the driver from inside its own callback.
  if (n == 7) running.load()->stop();        // a stop from inside a switch must not hang
}

// Only the buffer-switch slot is filled; the other three callbacks are left null.
const Callbacks kCallbacks = {&countingSwitch, nullptr, nullptr, nullptr};

TEST(VirtualDriver, NegotiatesAsConfiguredAndCapturesSuccessfulFills) {
  fixtures::TempDir dir;
  platform::IniSection section("Test");
  section.set("rates", "48000,96000");
  section.set("sampleType", "Int24LSB");
  section.set("outputs", "2");
  section.set("bufferFrames", "64");
  section.set("clock", "fast");
  section.set("capture", dir.path());
  VirtualDriver driver(VirtualDriverConfig::from(section));
  ASSERT_EQ(driver.init(nullptr), ASE_OK);
  // 44100 is not among the configured rates, so the driver reports it has no clock for it.
  EXPECT_EQ(driver.canSampleRate(44100), ASE_NoClock);
  EXPECT_EQ(driver.setSampleRate(96000), ASE_OK);
  IoFormat dsd{};
  // While the DSD format is selected, the DSD rate 2822400 is accepted.
  dsd.formatType = kASIODSDFormat;
  EXPECT_EQ(driver.future(kAsioSetIoFormat, &dsd), ASE_SUCCESS);
  EXPECT_EQ(driver.canSampleRate(2822400), ASE_OK);
  // A value-initialised IoFormat returns to PCM, which the Int24LSB channel type checked below
  // bears out.
  IoFormat pcm{};
  EXPECT_EQ(driver.future(kAsioSetIoFormat, &pcm), ASE_SUCCESS);

  // Two output channels (isInput false), numbered 0 and 1.
  BufferInfo infos[2] = {{false, 0, {}}, {false, 1, {}}};
  ASSERT_EQ(driver.createBuffers(infos, 2, 64, &kCallbacks), ASE_OK);
  ChannelInfo channel{};
  ASSERT_EQ(driver.getChannelInfo(&channel), ASE_OK);
  EXPECT_EQ(channel.type, ASIOSTInt24LSB);
  table = infos;
  tableChannels = 2;
  // 64 frames of 3-byte Int24LSB samples per channel half.
  tableBytes = 64 * 3;
  running = &driver;
  switches = 0;
  ASSERT_EQ(driver.start(), ASE_OK);
  // Polls for up to about two seconds until eight switches have run; stop() is then called again
  // whether or not the eighth switch already stopped the driver.
  for (int i = 0; i < 2000 && switches.load() < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  driver.stop();
  ASSERT_EQ(driver.disposeBuffers(), ASE_OK);

  const auto files = enginetest::captures(dir.path());
  ASSERT_EQ(files.size(), 1u);
  const auto capture = enginetest::readCapture(files[0]);
  EXPECT_EQ(capture.rate, 96000u);
  EXPECT_EQ(capture.bits, 24);
  // 5 fills × 64 frames × 3 bytes × 2 channels = 1920 bytes.
  ASSERT_EQ(capture.data.size(), 5u * 64 * 3 * 2);  // only the five fills that signalled ready
  for (int n = 0; n < 5; ++n) {
    // Each fill is 384 interleaved bytes, so fill n starts at n × 384.
    const std::size_t at = static_cast<std::size_t>(n) * 64 * 3 * 2;
    EXPECT_EQ(capture.data[at], n);          // left sample of fill n
    // Samples are 3 bytes and interleaved left, right, so byte 3 is the first byte of the right
    // sample.
    EXPECT_EQ(capture.data[at + 3], n + 1);  // right sample follows, interleaved
  }
  // Eight callbacks ran, and the three that did not signal ready were counted as failed fills.
  EXPECT_EQ(enginetest::recordField(files[0], "callbacks"), 8.0);
  EXPECT_EQ(enginetest::recordField(files[0], "failedFills"), 3.0);
  // The fast clock asked again: nothing was played short.
  EXPECT_EQ(enginetest::recordField(files[0], "underruns"), 0.0);

  // A new session continues the numbering.
  ASSERT_EQ(driver.createBuffers(infos, 2, 64, &kCallbacks), ASE_OK);
  // Creating and disposing buffers alone opens a second capture session, so a second file appears.
  ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
  EXPECT_EQ(enginetest::captures(dir.path()).size(), 2u);
}

TEST(VirtualDriver, RegistryListsTheVirtualDriverFirstAndUserEntriesWin) {
  fixtures::TempDir dir;
  const std::string system = dir.file("system.ini");
  const std::string user = dir.file("user.ini");
  const std::string a = "[Card]\nbackend = alsa\ncard = A\n[Other]\nbackend = virtual\n";
  const std::string b = "[Card]\nbackend = alsa\ncard = B\n[Quelda Virtual Driver]\noutputs = 6\nbackend = alsa\n";
  fixtures::writeFile(system, std::vector<std::uint8_t>(a.begin(), a.end()));
  fixtures::writeFile(user, std::vector<std::uint8_t>(b.begin(), b.end()));
  // The system file is read first and the user file second; the missing third file adds nothing.
  const auto registry = DriverRegistry::fromFiles({system, user, dir.file("missing.ini")});
  // Three entries: the virtual driver, the merged Card, and Other.
  ASSERT_EQ(registry.entries().size(), 3u);
  EXPECT_EQ(registry.entries()[0].name(), "Quelda Virtual Driver");
  EXPECT_EQ(registry.entries()[0].value("outputs"), "6");
  // The user's section for the virtual driver keeps its outputs value, but its backend stays
  // virtual in spite of the user's "alsa".
  EXPECT_EQ(registry.entries()[0].value("backend"), "virtual");  // stays our own driver
  // The user file's Card replaces the system file's, so card B wins.
  EXPECT_EQ(registry.find("Card")->value("card"), "B");
  EXPECT_EQ(registry.create("Nobody"), nullptr);
  auto driver = registry.create("Quelda Virtual Driver");
  ASSERT_NE(driver, nullptr);
  long in = 0, out = 0;
  ASSERT_EQ(driver->init(nullptr), ASE_OK);
  driver->getChannels(&in, &out);
  // The user's outputs = 6 reaches the created driver as six output channels.
  EXPECT_EQ(out, 6);
}

// Players capturing into one folder at once: each session gets a number of
// its own, so no capture or record is overwritten by another.
TEST(CaptureWriter, ConcurrentSessionsNeverShareANumber) {
  fixtures::TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kSessions = 25;
  std::vector<std::vector<std::string>> paths(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSessions; ++i) {
        CaptureWriter w;
        // A failed open skips the session, leaving this thread's path list short; the size check
        // after the join then fails.
        if (!w.open(dir.path(), false, 1, 44100, 2)) continue;
        // Two samples naming this session.
        std::uint8_t samples[4] = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i), 0x5A, 0xA5};
        void* channels[1] = {samples};
        w.append(channels, sizeof samples);
        paths[t].push_back(w.path());
        CaptureRecord record;
        // A second per-session marker in the record, e.g. thread 3, session 7 gives 3007.
        record.bufferFrames = t * 1000 + i;
        w.close(record);
      }
    });
  }
  for (auto& th : threads) th.join();

  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(paths[t].size(), static_cast<std::size_t>(kSessions));
    for (int i = 0; i < kSessions; ++i) {
      const std::string& path = paths[t][i];
      distinct.insert(path);
      const auto capture = enginetest::readCapture(path);
      EXPECT_EQ(capture.data,
                (std::vector<std::uint8_t>{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i), 0x5A, 0xA5}))
          << path;
      EXPECT_EQ(enginetest::recordField(path, "bufferFrames"), t * 1000 + i) << path;
    }
  }
  // 8 threads × 25 sessions = 200 different paths and 200 files on disk.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kSessions));
  EXPECT_EQ(enginetest::captures(dir.path()).size(), static_cast<std::size_t>(kThreads * kSessions));
}

// A number out of its range makes the device refuse to start, with a
// message naming the file, the section and the key, instead of a huge or
// impossible allocation when buffers are made.
TEST(VirtualDriver, NumericSettingsOutOfRangeAreRefusedByName) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
  };
  // Bounds shown by the rows: bufferFrames 8 and 65536 pass, while 4, 1000000000, the largest
  // 64-bit value, negatives and non-numbers fail; outputs 64 passes but 0 and 100000 fail; a rate
  // list fails if any entry is zero, negative, non-numeric or 1e300.
  const Case cases[] = {
      {"bufferFrames", "9223372036854775807", false},
      {"bufferFrames", "1000000000", false},
      {"bufferFrames", "-512", false},
      {"bufferFrames", "4", false},
      {"bufferFrames", "lots", false},
      {"bufferFrames", "8", true},
      {"bufferFrames", "65536", true},
      {"dsdBufferFrames", "99999999999", false},
      {"dsdBufferFrames", "1048576", true},
      {"outputs", "0", false},
      {"outputs", "100000", false},
      {"outputs", "64", true},
      {"rates", "44100,1e300", false},
      {"rates", "44100,x", false},
      {"rates", "44100,0", false},
      {"rates", "44100,768000", true},
      {"dsdRates", "2822400,-1", false},
      {"dsdRates", "2822400,45158400", true},
  };
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    const std::string path = dir.file("d.ini");
    // A one-key INI file under the virtual driver's own section name.
    const std::string text =
        std::string("[") + DriverRegistry::kVirtualDriverName + "]\n" + c.key + " = " + c.value + "\n";
    fixtures::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    // Creation succeeds even with a bad value; the refusal only comes from init.
    auto driver = DriverRegistry::fromFiles({path}).create(DriverRegistry::kVirtualDriverName);
    ASSERT_NE(driver, nullptr);
    DriverInfo info{};
    const std::string what = std::string(c.key) + " = " + c.value;
    if (c.ok) {
      EXPECT_EQ(driver->init(&info), ASE_OK) << what;
      continue;
    }
    // A refused init names the file path and "[section] key" in the message it returns.
    EXPECT_EQ(driver->init(&info), ASE_InvalidParameter) << what;
    const std::string message = info.errorMessage;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("[") + DriverRegistry::kVirtualDriverName + "] " + c.key), std::string::npos)
        << message;
    long in = 0, out = 0;
    // After a refused init, the driver does not answer channel queries with success.
    EXPECT_NE(driver->getChannels(&in, &out), ASE_OK) << what;
  }
}

}  // namespace
