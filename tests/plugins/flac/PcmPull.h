// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/IAudioBase.h"
#include "contract/State.h"
#include "framework/PluginMemObjContainer.h"
#include "platform/dynlib/DynamicLibrary.h"

// Drives a PCM plug-in module the way the decoder host and the device side do:
// prepared in host order, blocks pulled until the end of the track, the
// channel buffers interleaved back into one little-endian stream.
namespace pcmpull {

using Bytes = std::vector<std::uint8_t>;

struct Event {
  std::uint64_t value;
  State state;
  unsigned code;
};

class EventLog {
 public:
  static void callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId*);
  std::vector<Event> all();
  int count(State state);
  std::vector<unsigned> errors();
  // Waits until an event of one of the states arrives; false on timeout.
  bool waitFor(std::initializer_list<State> states, std::chrono::milliseconds timeout);

 private:
  std::mutex lock_;
  std::vector<Event> events_;
};

// A plug-in module from the build's plug-in folder and decoder objects from it.
class Module {
 public:
  explicit Module(const std::string& name);  // "FlacSource.so"
  bool loaded() const { return factory_ != nullptr; }
  std::unique_ptr<IAudioBase> create() const;

 private:
  platform::DynamicLibrary library_;
  CreateAudioInstanceFn factory_ = nullptr;
};

struct Options {
  bool ram = false;
  double start = 0.0;
  int block = 4096;
  // When >= 0: after this many frames have been delivered, seek(seekSeconds);
  // what follows goes to afterSeek.
  std::int64_t seekAfterFrames = -1;
  std::uint64_t seekSeconds = 0;
  bool trim = true;  // encoder delay and padding trimming
};

struct Result {
  bool prepared = false;
  bool finished = false;  // TrackFinished seen
  audioInfo_t info{};
  audioTagInfo_t tags;
  Bytes pcm;        // interleaved, the source's own sample width
  Bytes afterSeek;  // delivered after the seek request
  EventLog events;
};

void decode(const Module& module, const std::string& path, const Options& options, Result& result);

// True when actual is expected followed by at most maxPad zero bytes (a RAM
// block is filled only up to the end of the data; the rest stays zero).
bool equalsWithZeroTail(const Bytes& actual, const Bytes& expected, std::size_t maxPad);
// True when actual is zero bytes (silence while a seek was pending) followed by expected.
bool endsWithAfterSilence(const Bytes& actual, const Bytes& expected);

// Runs a shell command; true on exit status 0.
bool run(const std::string& command);
std::string pluginPath(const std::string& name);
// `quelda-probe decode FILE -o OUT ARGS` from the build; the output, or nothing on failure.
bool probeDecode(const std::string& file, const std::string& args, Bytes& out);

}  // namespace pcmpull
