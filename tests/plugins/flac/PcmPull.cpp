// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/flac/PcmPull.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "fixtures/TempDir.h"

namespace pcmpull {

namespace {
// Provides test helpers for PCM source plug-ins. EventLog records callback events arriving from
// plug-in threads. Module loads a plug-in library and creates instances. decode() prepares a
// decoder through its setup calls, then pulls blocks of PCM, either streaming or from RAM. The
// comparison helpers accept outputs with zero padding or leading silence. One condition variable
// is shared by every EventLog: callback notifies it after each append, and waitFor sleeps on it
// until a wanted state appears.
std::condition_variable& changed() {
  static std::condition_variable cv;
  return cv;
}
}  // namespace

// Runs on whichever thread the plug-in calls from, and user must be the EventLog passed to
// setCallback. Notifying after the lock is released lets a woken waiter take the lock at once.
void EventLog::callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId*) {
  auto* self = static_cast<EventLog*>(user);
  {
    std::lock_guard<std::mutex> guard(self->lock_);
    self->events_.push_back({value, state, code});
  }
  changed().notify_all();
}

std::vector<Event> EventLog::all() {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

int EventLog::count(State state) {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(
      std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.state == state; }));
}

// Reads a copy taken under the lock through all(), so codes come back in arrival order.
std::vector<unsigned> EventLog::errors() {
  std::vector<unsigned> out;
  for (const Event& e : all()) {
    if (e.state == Error) out.push_back(e.code);
  }
  return out;
}

// Returns true once any event with one of the states has been logged, including events logged
// before the call. Returns false on timeout.
bool EventLog::waitFor(std::initializer_list<State> states, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed().wait_for(guard, timeout, [&] {
    return std::any_of(events_.begin(), events_.end(), [&](const Event& e) {
      return std::find(states.begin(), states.end(), e.state) != states.end();
    });
  });
}

std::string pluginPath(const std::string& name) {
  // QUELDA_BIN_DIR, when set, replaces the current directory as the root under which plug-ins are
  // looked up.
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/plugin/" + name;
}

Module::Module(const std::string& name) {
  if (library_.load(pluginPath(name), reinterpret_cast<const void*>(&pluginPath))) {
    factory_ = reinterpret_cast<CreateAudioInstanceFn>(library_.symbol("CreateInstance"));
  }
}

// Returns null when the library or its CreateInstance symbol did not load.
std::unique_ptr<IAudioBase> Module::create() const {
  return factory_ != nullptr ? std::unique_ptr<IAudioBase>(factory_()) : nullptr;
}

namespace {

// Appends `frames` frames of the per-channel buffers to out, interleaved.
void interleave(const std::vector<Bytes>& planes, int frames, int bytes, Bytes& out) {
  for (int i = 0; i < frames; ++i) {
    for (const Bytes& plane : planes) {
      const auto* s = plane.data() + static_cast<std::size_t>(i) * bytes;
      out.insert(out.end(), s, s + bytes);
    }
  }
}

}  // namespace

void decode(const Module& module, const std::string& path, const Options& options, Result& result) {
  std::unique_ptr<IAudioBase> decoder = module.create();
  if (!decoder) return;
  PluginMemObjContainer buffers;
  decoder->setCallback(&EventLog::callback, &result.events);
  decoder->setExpandToRAM(options.ram);
  decoder->setTrimEncoderDelay(options.trim);
  decoder->setRAMMaxSize(500'000'000);
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // Info and tags are loaded and handed back through setAudioInfo before initialize, openFile and
  // prePlaying. Any failure returns with result.prepared still false.
  if (!decoder->loadAudioInfo(path.c_str(), result.info, offset, size)) return;
  if (!decoder->loadAudioTagInfo(path.c_str(), result.tags)) return;
  decoder->setAudioInfo(result.info, result.tags, offset, size);
  if (!decoder->initialize() || !decoder->openFile(path.c_str()) || !decoder->prePlaying()) return;
  // Info is read again after prePlaying and overwrites result.info. The channel count and width
  // used below come from this second read.
  if (!decoder->loadAudioInfo(path.c_str(), result.info, offset, size)) return;
  decoder->setMemoryObject(&buffers);
  decoder->setStartPos(options.start);
  decoder->runThread();
  result.prepared = true;

  const int channels = result.info.channels;
  const int bits = result.info.bitsPerSample;
  const int bytes = bits / 8;
  // One buffer per channel, each holding options.block samples of bits/8 bytes.
  std::vector<Bytes> planes(static_cast<std::size_t>(channels), Bytes(static_cast<std::size_t>(options.block) * bytes));
  std::vector<unsigned char*> pointers;
  for (Bytes& p : planes) pointers.push_back(p.data());

  std::int64_t delivered = 0;
  bool seekDone = false;
  Bytes* out = &result.pcm;
  // Seeks once, when the delivered frame count first reaches seekAfterFrames; a negative value
  // disables it. From then on, output goes to result.afterSeek.
  auto maybeSeek = [&] {
    if (!seekDone && options.seekAfterFrames >= 0 && delivered >= options.seekAfterFrames) {
      decoder->seek(options.seekSeconds);
      seekDone = true;
      out = &result.afterSeek;
    }
  };

  if (options.ram) {
    // RAM mode waits up to 60 s for the load to end, and gives up unless it completed rather than
    // stopped.
    if (!result.events.waitFor({RamLoadCompleted, RamLoadStopped}, std::chrono::seconds(60)) ||
        result.events.count(RamLoadCompleted) == 0) {
      decoder->stopThread();
      return;
    }
    // Generous bound: a block per call until TrackFinished.
    for (int guard = 0; guard < 1'000'000 && result.events.count(TrackFinished) == 0; ++guard) {
      maybeSeek();
      // Buffers are cleared before each call, so a short final block leaves zeros, and the whole
      // block is still appended and counted.
      for (Bytes& p : planes) std::fill(p.begin(), p.end(), 0);
      if (!decoder->createBufferDataUseRAM(pointers.data(), 0, channels, options.block, bits, true)) break;
      if (result.events.count(TrackFinished) != 0) break;
      interleave(planes, options.block, bytes, *out);
      delivered += options.block;
    }
  } else {
    // zeros is never reset, so the loop allows at most 6000 empty returns of 10 ms over the whole
    // decode. A negative return ends the loop at once.
    for (int zeros = 0; zeros < 6000;) {
      maybeSeek();
      const int n = decoder->createBufferData(pointers.data(), 0, channels, 0, options.block, bits, true);
      if (n < 0) break;
      if (n == 0) {
        ++zeros;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      interleave(planes, n, bytes, *out);
      delivered += n;
    }
  }
  // Only exactly one TrackFinished event counts as finished.
  result.finished = result.events.count(TrackFinished) == 1;
  decoder->stopThread();
}

bool equalsWithZeroTail(const Bytes& actual, const Bytes& expected, std::size_t maxPad) {
  // actual must equal expected followed by at most maxPad bytes, all zero.
  if (actual.size() < expected.size() || actual.size() - expected.size() > maxPad) return false;
  if (!std::equal(expected.begin(), expected.end(), actual.begin())) return false;
  return std::all_of(actual.begin() + static_cast<std::ptrdiff_t>(expected.size()), actual.end(),
                     [](std::uint8_t b) { return b == 0; });
}

// Any number of zero bytes may precede expected, which must end actual exactly.
bool endsWithAfterSilence(const Bytes& actual, const Bytes& expected) {
  if (actual.size() < expected.size()) return false;
  const auto split = actual.begin() + static_cast<std::ptrdiff_t>(actual.size() - expected.size());
  return std::all_of(actual.begin(), split, [](std::uint8_t b) { return b == 0; }) &&
         std::equal(expected.begin(), expected.end(), split);
}

bool probeDecode(const std::string& file, const std::string& args, Bytes& out) {
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  const std::string output = file + ".probe";
  if (!run(std::string(bin != nullptr ? bin : ".") + "/quelda-probe decode " + file + " -o " + output + " " + args)) {
    return false;
  }
  out = fixtures::readFile(output);
  return true;
}

// Runs the command in a subshell with all output discarded. Only exit status 0 counts as success.
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

}  // namespace pcmpull
