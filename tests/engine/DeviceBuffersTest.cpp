// SPDX-License-Identifier: GPL-3.0-or-later
// The device host gives a driver's buffers back on every way out of an open
// that fails after they were made, so the card is free for the next open.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "contract/ErrorCode.h"
#include "engine/AsioWrapper.h"
#include "fixtures/TempDir.h"
#include "platform/audio/DriverRegistry.h"
#include "platform/audio/virtual/VirtualDriver.h"

namespace {

// Buffer sets the driver has made and not yet given back.
int liveBuffers = 0;

// The virtual device, failing where its section says: `fail = channelInfo`
// refuses the channel description, `fail = sampleType` describes a sample
// type no converter of ours writes, `fail = createBuffers` makes none.
class RefusingDriver : public asio::VirtualDriver {
 public:
  RefusingDriver(asio::VirtualDriverConfig config, std::string fail)
      : VirtualDriver(std::move(config)), fail_(std::move(fail)) {}
  asio::ASIOError createBuffers(asio::BufferInfo* infos, long channels, long size,
                                const asio::Callbacks* callbacks) override {
    if (fail_ == "createBuffers") return asio::ASE_NoMemory;
    const asio::ASIOError made = VirtualDriver::createBuffers(infos, channels, size, callbacks);
    if (made == asio::ASE_OK) ++liveBuffers;
    return made;
  }
  asio::ASIOError disposeBuffers() override {
    if (liveBuffers > 0) --liveBuffers;
    return VirtualDriver::disposeBuffers();
  }
  asio::ASIOError getChannelInfo(asio::ChannelInfo* info) override {
    if (fail_ == "channelInfo") return asio::ASE_HWMalfunction;
    const asio::ASIOError got = VirtualDriver::getChannelInfo(info);
    if (fail_ == "sampleType") info->type = 19;  // 32-bit float in the ASIO numbering
    return got;
  }

 private:
  std::string fail_;
};

struct Exit {
  const char* name;
  const char* section;
  unsigned sourceBits;
  ErrorCode kind;  // 0: the open succeeds
  int buffersMade;
};
void PrintTo(const Exit& e, std::ostream* os) { *os << e.name; }

const Exit kExits[] = {
    {"Opens", "", 24, 0, 1},
    {"RateRefused", "rates = 48000\n", 24, DeviceErrors::SampleRateRefused, 0},
    {"BuffersNotCreated", "fail = createBuffers\n", 24, DeviceErrors::BuffersNotCreated, 0},
    {"ChannelInfoUnreadable", "fail = channelInfo\n", 24, DeviceErrors::ChannelInfoUnreadable, 1},
    {"SampleTypeUnsupported", "fail = sampleType\n", 24, DeviceErrors::SampleTypeUnsupported, 1},
    {"SampleWidthTooSmall", "sampleType = Int16LSB\n", 24, DeviceErrors::SampleWidthTooSmall, 1},
};

class DeviceBuffers : public testing::TestWithParam<Exit> {};

TEST_P(DeviceBuffers, EveryFailedOpenGivesTheBuffersBack) {
  const Exit& exit = GetParam();
  fixtures::TempDir dir;
  const std::string ini = dir.file("drivers.ini");
  {
    std::ofstream out(ini);
    out << "[Refusing]\nbackend = refusing\nclock = fast\n" << exit.section;
  }
  auto registry = asio::DriverRegistry::fromFiles({ini});
  int made = 0;
  registry.addBackend("refusing", [&made](const platform::IniSection& section) {
    ++made;
    return std::make_unique<RefusingDriver>(asio::VirtualDriverConfig::from(section), section.value("fail"));
  });
  liveBuffers = 0;
  AsioWrapper wrapper(std::move(registry));
  const unsigned opened = wrapper.open("Refusing", 2, DsdOutput::Dop, false, 44100, 0, exit.sourceBits);
  ASSERT_EQ(made, 1);
  EXPECT_EQ(opened, exit.kind == 0 ? 0u : makeErrorCode(ErrorSource::OutputEngine, exit.kind));
  // Counted before the driver object goes: its own teardown would hide a leak.
  EXPECT_EQ(liveBuffers, exit.kind == 0 ? exit.buffersMade : 0);
  wrapper.close();
  EXPECT_EQ(liveBuffers, 0);
}

INSTANTIATE_TEST_SUITE_P(Exits, DeviceBuffers, testing::ValuesIn(kExits),
                         [](const testing::TestParamInfo<Exit>& param) { return std::string(param.param.name); });

}  // namespace
