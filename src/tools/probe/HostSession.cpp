// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/HostSession.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <thread>

#include "contract/PluginType.h"
#include "platform/dynlib/ModuleEntry.h"
#include "tools/probe/EventSink.h"
#include "tools/probe/RamBlocks.h"

namespace probe {
namespace {

using Planes = std::vector<std::vector<std::uint8_t>>;

// The id holds index + 1 in its first two bytes, low byte first: index 0 gives 1,0 and index 300
// gives 0x2D,0x01. The id is never zero, because zero means no track in callback. Only the low 16
// bits of index + 1 survive.
TrackId idFor(std::size_t index) {
  TrackId id{};
  id.bytes[0] = static_cast<unsigned char>((index + 1) & 0xFF);
  id.bytes[1] = static_cast<unsigned char>((index + 1) >> 8);
  return id;
}

}  // namespace

// Used only to print events; any other value prints as "Unknown".
const char* stateName(State state) {
  switch (state) {
    case PlayTime: return "PlayTime";
    case TrackFinished: return "TrackFinished";
    case RamLoadProgress: return "RamLoadProgress";
    case RamLoadCompleted: return "RamLoadCompleted";
    case Error: return "Error";
    case RamLoadStopped: return "RamLoadStopped";
    case PreloadRequest: return "PreloadRequest";
    case NextTrackStarted: return "NextTrackStarted";
    case NoMoreTracks: return "NoMoreTracks";
    case RestartRequired: return "RestartRequired";
  }
  return "Unknown";
}

HostSession::HostSession(std::FILE* events) : eventsOut_(events) {}

HostSession::~HostSession() { delete host_; }

// folder must end with a separator, because the module's name is appended to it directly.
bool HostSession::load(const std::string& folder) {
  if (!module_.load(folder + "DecoderHost.so", nullptr)) {
    std::fprintf(stderr, "quelda-probe: %s\n", module_.lastError().c_str());
    return false;
  }
  // Null when the module does not export a create function for kDecoderHostVersion.
  auto create = reinterpret_cast<CreateDecoderHostFn>(platform::versionedCreateInstance(module_, kDecoderHostVersion));
  if (create == nullptr) {
    std::fprintf(stderr, "quelda-probe: %sDecoderHost.so: not a decoder host of this build\n", folder.c_str());
    return false;
  }
  host_ = create();
  if (host_ == nullptr) return false;
  // The callback is set before the plug-ins load, so events raised while loading them are printed
  // and counted.
  host_->setCallback(&HostSession::callback, this);
  host_->loadDllModules();
  return true;
}

// Runs on the host's threads. Each event is printed at once and also queued for the run loops,
// which pick it up through takeEvents.
void HostSession::callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id) {
  auto* self = static_cast<HostSession*>(user);
  // The reverse of idFor; a null id gives track 0.
  const int track = id != nullptr ? id->bytes[0] | (id->bytes[1] << 8) : 0;
  std::lock_guard<std::mutex> guard(self->lock_);
  if (state == Error) {
    ++self->errors_;
    self->lastError_ = code;
  }
  std::fprintf(self->eventsOut_, "event=%s value=%" PRIu64 " code=0x%08x track=%d\n", stateName(state), value, code,
               track);
  self->pending_.push_back({value, state, code, track});
}

// Copies and empties the queue under lock_, so the callback can keep appending while the caller
// handles the copy.
std::vector<HostSession::Event> HostSession::takeEvents() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<Event> out(pending_.begin(), pending_.end());
  pending_.clear();
  return out;
}

bool HostSession::prepareFile(const ProbeOptions& o, std::size_t index) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Cleared so that a code left over from an earlier file is not blamed on this one.
    lastError_ = 0;
  }
  if (!host_->prepare(o.files[index].c_str(), idFor(index))) {
    unsigned code = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      code = lastError_;
    }
    // The host refuses a type no plug-in takes without an event of its own.
    printError(code != 0 ? code : PlayerErrors::NotPlayable, o.files[index]);
    return false;
  }
  return true;
}

// Zero channels means the host has no current format to use.
bool HostSession::formatOfCurrent(const ProbeOptions& o, Format& f) {
  audioInfo_t info{};
  host_->getAudioInfo(info);
  if (info.channels == 0) return false;
  f.channels = info.channels;
  const bool dsd = PluginType::isDsd(info.formatType);
  // Uses the same choices as DecodeSession::chooseRequest: native DSD packs 8 one-bit frames per
  // byte, and other output is 16, 24 or 32 bits, with 32 as the fallback.
  if (dsd && o.dsd.value_or(DsdMode::Native) == DsdMode::Native) {
    f = {info.channels, 1, false, 1, 8, o.block != 0 ? std::max(8, o.block / 8 * 8) : 4096 * 8};
  } else {
    int bits = o.bits != 0 ? o.bits : (dsd ? 24 : info.bitsPerSample);
    if (bits != 16 && bits != 24 && bits != 32) bits = 32;
    f = {info.channels, bits, true, bits / 8, 1, o.block != 0 ? o.block : 4096};
  }
  return true;
}

bool HostSession::run(const ProbeOptions& o, OutputWriter& out) {
  // Both modes are set before any file is prepared.
  host_->setExpandToRAM(o.ram);
  host_->setDsdOutput(o.dsd.value_or(DsdMode::Native) == DsdMode::Native ? DsdOutput::Native : DsdOutput::Dop);
  return o.ram ? runFromRam(o, out) : runStreaming(o, out);
}

bool HostSession::runStreaming(const ProbeOptions& o, OutputWriter& out) {
  std::size_t next = 0;
  // If the first file fails, the run ends. Later files are skipped instead, inside preloadNext.
  if (!prepareFile(o, next++)) return false;
  Format f;
  if (!formatOfCurrent(o, f)) return false;
  host_->setOutputable(true);
  // The engine announces the started track at once; the player answers with the next file.
  auto preloadNext = [&] {
    // A file that cannot be prepared is skipped, as the player would.
    while (next < o.files.size() && !prepareFile(o, next)) ++next;
    if (next < o.files.size()) ++next;
  };
  preloadNext();
  bool ended = false;
  int failedInARow = 0;
  while (!ended) {
    // Recomputed on every pass, because a RestartRequired event can change f.
    const auto bytesPerPlane = static_cast<std::size_t>(f.block / f.samplesPerUnit * f.bytesPerSample);
    Planes planes(static_cast<std::size_t>(f.channels), std::vector<std::uint8_t>(bytesPerPlane));
    std::vector<unsigned char*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    const bool ok = host_->createBufferData(pointers.data(), static_cast<int>(bytesPerPlane), f.channels, f.block,
                                            f.outBits, f.pcmOutput);
    if (ok) {
      failedInARow = 0;
      // Each successful call writes one whole block of block / samplesPerUnit frames.
      if (!out.write(planes, static_cast<std::size_t>(f.block / f.samplesPerUnit), f.bytesPerSample)) return false;
    } else if (++failedInARow > 2000) {
      std::fprintf(stderr, "quelda-probe: the host stopped delivering\n");
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const Event& e : takeEvents()) {
      // A request with no track id does not move on to the next file.
      if (e.state == PreloadRequest && e.track != 0) {
        preloadNext();
      } else if (e.state == RestartRequired) {
        // The engine reopens the device for the new format and announces the track again.
        if (!formatOfCurrent(o, f)) return false;
        host_->setOutputable(true);
        preloadNext();
      } else if (e.state == NoMoreTracks) {
        // The loop stops after this pass, whose block has already been written.
        ended = true;
      }
    }
  }
  // true only when no Error event has been counted in this session.
  return errors_ == 0;
}

bool HostSession::runFromRam(const ProbeOptions& o, OutputWriter& out) {
  // Expand to RAM plays one track at a time: load, play to its end, next.
  for (std::size_t index = 0; index < o.files.size(); ++index) {
    if (!prepareFile(o, index)) return false;
    Format f;
    if (!formatOfCurrent(o, f)) return false;
    host_->runThread();
    bool loaded = false;
    // Up to 30000 checks with a 1 ms sleep after each miss. A RamLoadStopped event fails the run
    // at once.
    for (int waited = 0; !loaded && waited < 30000; ++waited) {
      for (const Event& e : takeEvents()) {
        if (e.state == RamLoadStopped) return false;
        loaded |= e.state == RamLoadCompleted;
      }
      if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!loaded) return false;
    host_->setIntroBlankSize(0);
    const auto units = static_cast<std::size_t>(f.block / f.samplesPerUnit);
    const auto bytesPerPlane = units * static_cast<std::size_t>(f.bytesPerSample);
    const int width = f.bytesPerSample;
    RamBlocks blocks(
        f.channels, units, static_cast<std::size_t>(width),
        [&](const RamBlocks::Planes& planes, std::size_t frames) { return out.write(planes, frames, width); });
    bool finished = false;
    while (!finished) {
      unsigned char** planes = blocks.prepare();
      if (!host_->createBufferDataUseRAM(planes, static_cast<int>(bytesPerPlane), blocks.outChannels(), f.block,
                                         f.outBits, f.pcmOutput)) {
        return false;
      }
      for (const Event& e : takeEvents()) finished |= e.state == TrackFinished;
      if (finished) break;
      // Fails when RamBlocks reports the block was not taken, or after more than 1000 empty calls.
      if (!blocks.took() || blocks.emptyCalls() > 1000) return false;
    }
    if (!blocks.finish()) return false;
    // The host is stopped after each track, before the next file is prepared.
    host_->stop();
  }
  return errors_ == 0;
}

}  // namespace probe
