// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostHarness.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace hosttest {

namespace {
// Throws when the variable is missing rather than building paths from nothing.
std::string binDir() {
  const char* dir = std::getenv("QUELDA_BIN_DIR");
  if (dir == nullptr) throw std::runtime_error("QUELDA_BIN_DIR is not set");
  return dir;
}

// Any non-zero status, whether from a failed command or a shell that could not run, throws with
// the command text.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}
}  // namespace

// The callback is registered before plug-ins load, so any event raised while they load is
// recorded; each step that fails throws.
HostHarness::HostHarness() {
  if (!module_.load(binDir() + "/DecoderHost.so", nullptr)) throw std::runtime_error(module_.lastError());
  auto create = reinterpret_cast<CreateDecoderHostFn>(module_.symbol("CreateInstance"));
  if (create == nullptr) throw std::runtime_error("DecoderHost.so has no CreateInstance");
  host_ = create();
  host_->setCallback(&HostHarness::record, this);
  host_->loadDllModules();
}

// module_ is destroyed after this body, so the library is still loaded while the host is deleted.
HostHarness::~HostHarness() { delete host_; }

bool HostHarness::pluginPresent(const std::string& name) {
  return std::filesystem::exists(binDir() + "/plugin/" + name);
}

// Callbacks may arrive on the delivery thread, so appends take the lock. A missing id is recorded
// as hasId false with a zeroed TrackId.
void HostHarness::record(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id) {
  auto* self = static_cast<HostHarness*>(user);
  std::lock_guard<std::mutex> guard(self->lock_);
  self->events_.push_back({value, state, code, id != nullptr, id != nullptr ? *id : TrackId{}});
}

// Returns a copy taken under the lock, so callers can iterate while callbacks keep arriving.
std::vector<HostEvent> HostHarness::events() {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

std::vector<State> HostHarness::states() {
  std::vector<State> out;
  for (const auto& e : events()) {
    if (e.state != PlayTime) out.push_back(e.state);
  }
  return out;
}

void HostHarness::clearEvents() {
  std::lock_guard<std::mutex> guard(lock_);
  events_.clear();
}

// Byte 0 holds n truncated to 8 bits and byte 15 holds a fixed value, so idOf(2) and idOf(258) are
// equal.
TrackId idOf(int n) {
  TrackId id{};
  id.bytes[0] = static_cast<unsigned char>(n);
  id.bytes[15] = 0xA5;
  return id;
}

std::string makeWave(const fixtures::TempDir& dir, const std::string& name, int rate, int bits, int channels,
                     int frames, int tone) {
  const std::string path = dir.file(name);
  // Rate and channels go on the null input, so sox synthesises exactly there.
  run("sox -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -n -b " + std::to_string(bits) + " '" +
      path + "' synth " + std::to_string(frames) + "s sine " + std::to_string(tone) + " vol 0.5");
  return path;
}

// Any width other than 16 decodes to 32-bit. The raw little-endian result is written beside the
// input with a .ref suffix and read back.
std::vector<std::uint8_t> referenceDecode(const std::string& path, int outBits) {
  const std::string out = path + ".ref";
  const std::string fmt = outBits == 16 ? "s16le" : "s32le";
  run("ffmpeg -v error -y -i '" + path + "' -f " + fmt + " -acodec pcm_" + fmt + " '" + out + "'");
  return fixtures::readFile(out);
}

// Each channel gets its own plane of frames times bytes, filled with prefill. After the call the
// planes are interleaved frame by frame, whether or not the call succeeded: 2 channels at 16 bits
// with 512 frames give 1024-byte planes and 2048 bytes in all.
Pull pullBlock(IDecoderHost& host, int channels, int outBits, int frames, std::uint8_t prefill) {
  const int bytes = outBits / 8;
  std::vector<std::vector<std::uint8_t>> planes(
      static_cast<size_t>(channels), std::vector<std::uint8_t>(static_cast<size_t>(frames * bytes), prefill));
  std::vector<unsigned char*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  Pull pull{};
  pull.result = host.createBufferData(pointers.data(), frames * bytes, channels, frames, outBits, true);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      pull.interleaved.insert(pull.interleaved.end(), planes[c].begin() + f * bytes,
                              planes[c].begin() + (f + 1) * bytes);
    }
  }
  return pull;
}

}  // namespace hosttest
