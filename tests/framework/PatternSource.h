// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/AudioBase.h"
#include "framework/PluginMemObjContainer.h"

namespace testing_support {

// A test-only decoder: the "file" is raw interleaved PCM, described by the
// parameters given at construction, read by the base's own read bodies.
class PatternSource : public AudioBase {
 public:
  PatternSource(int channels, int bits, std::uint32_t sampleRate);
  ~PatternSource() override;

  bool checkExt(const char* extension) override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

  std::uint64_t played();
  RamExpandBuffer& store() { return ramStore; }

 protected:
  bool framePositions() const override { return true; }

 private:
  int channels_;
  int bits_;
  std::uint32_t sampleRate_;
};

struct Event {
  std::uint64_t value;
  State state;
  unsigned code;
};

// Collects events from any thread.
class EventLog {
 public:
  static void callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId*);
  std::vector<Event> events();
  int count(State state);
  std::vector<std::uint64_t> values(State state);
  bool waitFor(State state, int timeoutMs = 5000);

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Event> events_;
};

// Deterministic bytes: byte i of the pattern.
std::uint8_t patternByte(std::size_t i);
std::vector<std::uint8_t> pattern(std::size_t n);

// Prepares a source over a pattern file the way the host does.
struct PreparedSource {
  PreparedSource(const std::string& path, int channels, int bits, std::uint32_t rate, std::uint64_t bytes,
                 bool expandToRam = false, double startFraction = 0.0, std::uint64_t ramCeiling = 0,
                 std::uint64_t rangeFirst = 0, std::uint64_t rangeEnd = 0);
  ~PreparedSource();
  PatternSource source;
  PluginMemObjContainer container;
  EventLog log;
};

// Output of a run of delivery calls: one byte vector per output channel.
struct Delivered {
  std::vector<std::vector<std::uint8_t>> channels;
  std::vector<int> results;
};

Delivered pullStreaming(AudioBase& source, int outChannels, int outBits, int block, int maxCalls = -1);
Delivered pullRam(AudioBase& source, int outChannels, int outBits, int block, int calls);

// The expected device bytes of a pattern: each sample widened into outBits.
std::vector<std::vector<std::uint8_t>> widened(const std::vector<std::uint8_t>& data, int channels, int bits,
                                               int outChannels, int outBits);

}  // namespace testing_support
