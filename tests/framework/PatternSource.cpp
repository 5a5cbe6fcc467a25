// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "fixtures/TempDir.h"

namespace testing_support {

PatternSource::PatternSource(int channels, int bits, std::uint32_t sampleRate)
    : channels_(channels), bits_(bits), sampleRate_(sampleRate) {
  setIdentity(0x80, 1, "PAT", "pat");
}

PatternSource::~PatternSource() { stopThread(); }

// Exact, case-sensitive match including the dot: ".pat" passes, while "pat" and ".PAT" fail.
bool PatternSource::checkExt(const char* extension) { return std::strcmp(extension, ".pat") == 0; }

// Opens the file only to learn its size; the format comes from the constructor's parameters and
// the whole file is sample data, so offset is 0. If the open fails it reports FileOpenFailed and
// leaves out, offset and size untouched.
bool PatternSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& offset, std::uint64_t& size) {
  platform::File f;
  if (!f.open(path)) {
    reportError(ErrorCodes::FileOpenFailed);
    return false;
  }
  out = {};
  out.formatType = 1;
  out.channels = static_cast<std::uint16_t>(channels_);
  out.sampleRate = sampleRate_;
  out.bitsPerSample = static_cast<std::uint16_t>(bits_);
  // Bytes per frame; e.g. 2 channels of 24 bits give 6, so at 44100 Hz bytesPerSecond is 264,600
  // and a 529,200-byte file lasts 2.0 s.
  out.blockAlign = static_cast<std::uint16_t>(channels_ * bits_ / 8);
  out.bytesPerSecond = sampleRate_ * out.blockAlign;
  out.frameRatio = 1;
  offset = 0;
  size = f.size();
  // With zero bits or a zero rate bytesPerSecond is 0, and the duration falls back to 0 instead of
  // dividing by zero.
  out.duration = out.bytesPerSecond != 0 ? static_cast<double>(size) / out.bytesPerSecond : 0.0;
  return true;
}

bool PatternSource::loadAudioTagInfo(const char*, audioTagInfo_t& out) {
  out = {};
  return true;
}

// Both read paths are the base's own bodies; this class supplies only the frame size from the
// loaded info.
bool PatternSource::readAudioData() { return streamFileData(info.blockAlign); }

bool PatternSource::readAudioDataUseRAM() { return loadFileDataToRam(info.blockAlign); }

std::uint64_t PatternSource::played() {
  std::lock_guard<PriorityMutex> guard(playedLock);
  return playedBytes;
}

// user is the EventLog given to setCallback, as PreparedSource passes &log; the track id is
// ignored. Notifying after the lock is released lets a woken waitFor take it at once.
void EventLog::callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId*) {
  auto* self = static_cast<EventLog*>(user);
  {
    std::lock_guard<std::mutex> guard(self->lock_);
    self->events_.push_back({value, state, code});
  }
  self->arrived_.notify_all();
}

// Returns a copy, so count and values iterate over a snapshot without holding the lock.
std::vector<Event> EventLog::events() {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

int EventLog::count(State state) {
  int n = 0;
  for (const auto& e : events()) n += e.state == state ? 1 : 0;
  return n;
}

std::vector<std::uint64_t> EventLog::values(State state) {
  std::vector<std::uint64_t> v;
  for (const auto& e : events()) {
    if (e.state == state) v.push_back(e.value);
  }
  return v;
}

// The predicate scans the whole log, so an event logged before the call returns true at once and
// spurious wakeups simply recheck; false means no event of that state came within timeoutMs.
bool EventLog::waitFor(State state, int timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  return arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    return std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.state == state; });
  });
}

// Byte i+256 always differs from byte i: i*131 repeats every 256, but i/251 grows by 1 or 2 over
// 256 positions. E.g. byte 1 is 131 and byte 251 is (32881 + 1) & 0xFF = 114.
std::uint8_t patternByte(std::size_t i) { return static_cast<std::uint8_t>((i * 131u + i / 251u) & 0xFF); }

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = patternByte(i);
  return v;
}

// A ramCeiling or rangeEnd of 0 leaves the base's own setting alone. The read thread is started
// last, after the start position is set, and only when the source is not expanded to RAM.
PreparedSource::PreparedSource(const std::string& path, int channels, int bits, std::uint32_t rate, std::uint64_t bytes,
                               bool expandToRam, double startFraction, std::uint64_t ramCeiling,
                               std::uint64_t rangeFirst, std::uint64_t rangeEnd)
    : source(channels, bits, rate) {
  fixtures::writeFile(path, pattern(bytes));
  source.setCallback(&EventLog::callback, &log);
  source.setExpandToRAM(expandToRam);
  if (ramCeiling != 0) source.setRAMMaxSize(ramCeiling);
  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t offset = 0, size = 0;
  source.loadAudioInfo(path.c_str(), info, offset, size);
  source.loadAudioTagInfo(path.c_str(), tags);
  source.setAudioInfo(info, tags, offset, size);
  if (rangeEnd != 0) source.setFrameRange(rangeFirst, rangeEnd);
  source.initialize();
  source.openFile(path.c_str());
  source.prePlaying();
  source.setMemoryObject(&container);
  source.setStartPos(startFraction);
  if (!expandToRam) source.runThread();
}

// The body runs before any member is destroyed, so the thread is stopped while container and log,
// which the source was handed pointers to, still exist; members go in reverse order, source last.
PreparedSource::~PreparedSource() { source.stopThread(); }

// One buffer per output channel holds block samples of outBits/8 bytes, e.g. 2048 bytes for block
// 512 at 32 bits. Each result r counts samples per channel, and r * bytesOut bytes of each buffer
// are appended; a maxCalls below 0 means no call limit.
Delivered pullStreaming(AudioBase& source, int outChannels, int outBits, int block, int maxCalls) {
  Delivered d;
  d.channels.resize(static_cast<size_t>(outChannels));
  const int bytesOut = outBits / 8;
  std::vector<std::vector<std::uint8_t>> buffers(static_cast<size_t>(outChannels),
                                                 std::vector<std::uint8_t>(static_cast<size_t>(block * bytesOut)));
  std::vector<unsigned char*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  // Paced like a device, so a starved read thread still gets its turn; the
  // deadline turns a hang into a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int call = 0; maxCalls < 0 || call < maxCalls; ++call) {
    const int r = source.createBufferData(pointers.data(), block * bytesOut, outChannels, 0, block, outBits, true);
    d.results.push_back(r);
    // A negative result ends the run but stays in results; past the deadline the loop also stops,
    // without appending that call's bytes.
    if (r < 0 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::yield();
    for (int c = 0; c < outChannels; ++c) {
      d.channels[c].insert(d.channels[c].end(), buffers[c].begin(), buffers[c].begin() + r * bytesOut);
    }
  }
  return d;
}

Delivered pullRam(AudioBase& source, int outChannels, int outBits, int block, int calls) {
  Delivered d;
  d.channels.resize(static_cast<size_t>(outChannels));
  const int bytesOut = outBits / 8;
  std::vector<std::vector<std::uint8_t>> buffers(static_cast<size_t>(outChannels),
                                                 std::vector<std::uint8_t>(static_cast<size_t>(block * bytesOut)));
  std::vector<unsigned char*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  for (int call = 0; call < calls; ++call) {
    // Zeroing before each call makes bytes the call did not write show up as zeros, since the
    // whole block is appended whatever ok says.
    for (auto& b : buffers) std::fill(b.begin(), b.end(), 0);
    const bool ok = source.createBufferDataUseRAM(pointers.data(), block * bytesOut, outChannels, block, outBits, true);
    d.results.push_back(ok ? 1 : 0);
    for (int c = 0; c < outChannels; ++c)
      d.channels[c].insert(d.channels[c].end(), buffers[c].begin(), buffers[c].end());
  }
  return d;
}

// Only whole input frames count; a trailing partial frame is dropped. A mono input feeds every
// output channel, while with more input channels, outputs past the input count stay empty. Each
// sample gets bytesOut - bytesIn zero bytes first, then its own bytes, so 16-bit a, b become 0, 0,
// a, b in 32 bits.
std::vector<std::vector<std::uint8_t>> widened(const std::vector<std::uint8_t>& data, int channels, int bits,
                                               int outChannels, int outBits) {
  const int bytesIn = bits / 8, bytesOut = outBits / 8;
  const size_t frames = data.size() / static_cast<size_t>(channels * bytesIn);
  std::vector<std::vector<std::uint8_t>> out(static_cast<size_t>(outChannels));
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < outChannels; ++c) {
      const int src = channels == 1 ? 0 : c;
      if (src >= channels) continue;
      for (int k = 0; k < bytesOut - bytesIn; ++k) out[c].push_back(0);
      for (int k = 0; k < bytesIn; ++k) out[c].push_back(data[f * channels * bytesIn + src * bytesIn + k]);
    }
  }
  return out;
}

}  // namespace testing_support
