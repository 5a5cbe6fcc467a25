// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer switch, on the driver's thread: one fill of one half of the
// device buffers from the current source, and the queue that carries what the
// fill raises to the handler thread.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/AsioWrapper.h"
#include "engine/cd/ProcessCD.h"
#include "platform/debug/DebugOutput.h"

namespace {

// The wrapper whose fill is running on this thread, if any.
thread_local AsioWrapper* filling = nullptr;

// Marks the end of a run of underruns; never forwarded to the player.
constexpr State kUnderrunRun = static_cast<State>(1000);

// Publishes the wrapper in the thread-local `filling` for exactly one buffer switch. The
// destructor clears it on every return path, so `deferFromFill` sees a wrapper only while a fill
// is running on this thread.
class FillScope {
 public:
  explicit FillScope(AsioWrapper* wrapper) { filling = wrapper; }
  ~FillScope() { filling = nullptr; }
  FillScope(const FillScope&) = delete;
  FillScope& operator=(const FillScope&) = delete;
};

}  // namespace

// The second argument is ignored. Each switch fills one half from the file source or the CD
// source, and signals `outputReady` only if that fill succeeded. With no sources, or a null source
// pointer, the buffers are not touched and the driver is still told they are ready.
void AsioWrapper::onBufferSwitch(long bufferIndex, bool) {
  FillScope scope(this);
  const FillSources* sources = sources_.load(std::memory_order_acquire);
  // Only the low bit selects the half, so index 2 maps to 0 and 3 maps to 1. This keeps
  // `devicePointers_[index]` in range.
  const long index = bufferIndex & 1;
  if (sources != nullptr && !sources->cdMode && sources->host != nullptr) {
    IDecoderHost& host = *sources->host;
    // An underrun is detected as a change in the host's own counter across the fill, not from the
    // fill's result.
    const std::uint64_t before = host.getUnderruns();
    const bool filled = fillFromHost(index, host);
    noteFill(host.getUnderruns() != before);
    // A failed fill returns before `outputReady`, so the driver gets no ready signal for this
    // half.
    if (!filled) return;
  } else if (sources != nullptr && sources->cdMode && sources->cd != nullptr) {
    if (!fillFromCd(index, *sources->cd)) return;
  }
  if (asio::AsioDriver* driver = drivers_.driver()) driver->outputReady();
}

bool AsioWrapper::fillFromHost(long index, IDecoderHost& host) {
  if (host.getExpandToRAM()) {
    // The planes are zeroed before the host writes, so any bytes it leaves unwritten go out as
    // silence.
    for (auto& plane : planes_) std::memset(plane.data(), 0, plane.size());
    if (!host.createBufferDataUseRAM(planePointers_.data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                     sampleBits_, pcm_)) {
      // In RAM mode a failed fill is reported to the player as `TrackFinished`; the direct path
      // below reports nothing.
      sendTrackFinished();
      return false;
    }
    return copyPlanes(index);
  }
  // Direct: the decoder host writes straight into the device buffers.
  return host.createBufferData(devicePointers_[index].data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                               sampleBits_, pcm_);
}

bool AsioWrapper::fillFromCd(long index, ProcessCD& cd) {
  // The CD planes are cleared in both modes. Only a failure in RAM mode sends `TrackFinished`; a
  // direct read failure just skips this half.
  for (auto& plane : planes_) std::memset(plane.data(), 0, plane.size());
  if (cd.getExpandToRAM()) {
    if (!cd.createBufferDataUseRAM(planePointers_.data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                   sampleBits_, pcm_)) {
      sendTrackFinished();
      return false;
    }
  } else if (!cd.createBufferData(planePointers_.data(), bytesPerChannelBuffer_, channelCount_, framesPerBuffer_,
                                  sampleBits_, pcm_)) {
    return false;
  }
  return copyPlanes(index);
}

bool AsioWrapper::copyPlanes(long index) {
  // If the channel counts differ, nothing is copied and the half is not signalled ready. Each copy
  // moves the plane's full size, so every device buffer must hold at least that many bytes.
  if (devicePointers_[index].size() != planes_.size()) return false;
  for (std::size_t c = 0; c < planes_.size(); ++c) {
    std::memcpy(devicePointers_[index][c], planes_[c].data(), planes_[c].size());
  }
  return true;
}

void AsioWrapper::sendTrackFinished() {
  if (EventCallback fn = callback_.load()) fn(0, TrackFinished, nullptr, 0, nullptr);
}

void AsioWrapper::noteFill(bool underrun) {
  if (!underrun) {
    endUnderrunRun();
    return;
  }
  // Every underrun period counts toward the lifetime total and is passed to the driver. Only the
  // length of the current run decides the stall.
  underruns_.fetch_add(1);
  if (asio::AsioDriver* driver = drivers_.driver()) driver->sourceUnderrun();
  ++runPeriods_;
  // A source silent this long is not slow but gone; the player stops on the error.
  if (!stallReported_ && !waitsForSource_ && deviceRate_ > 0 &&
      static_cast<double>(runPeriods_) * framesPerBuffer_ >= kStallSeconds * deviceRate_) {
    stallReported_ = true;
    FillEvent error;
    error.state = Error;
    error.code = makeErrorCode(errorSource_, EngineErrors::SourceStalled);
    post(error);
  }
}

void AsioWrapper::endUnderrunRun() {
  // Sends one summary when a run of underruns ends; nothing is sent if there was no run.
  if (runPeriods_ == 0) return;
  FillEvent run;
  run.state = kUnderrunRun;
  run.value = runPeriods_;
  // `code` carries the run length in milliseconds, using integer division. For example, 10 periods
  // × 512 frames × 1000 / 48000 gives 106 ms.
  run.code = deviceRate_ > 0 ? static_cast<unsigned>(runPeriods_ * framesPerBuffer_ * 1000 / deviceRate_) : 0;
  post(run);
  runPeriods_ = 0;
}

void AsioWrapper::post(const FillEvent& event) {
  // A full queue drops the event. Neither `posted_` nor the semaphore moves, so `flushEvents`
  // never waits for a dropped event.
  if (!events_.push(event)) return;
  posted_.fetch_add(1);
  sem_post(&eventsPosted_);
}

bool AsioWrapper::deferFromFill(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId) {
  // On any thread other than a running fill this returns false, and the caller handles the event
  // itself. The track id is copied into the event, so the pointer need not outlive the call.
  AsioWrapper* wrapper = filling;
  if (wrapper == nullptr) return false;
  FillEvent event;
  event.value = value;
  event.state = state;
  event.user = user;
  event.code = code;
  event.hasId = trackId != nullptr;
  if (trackId != nullptr) event.id = *trackId;
  wrapper->post(event);
  return true;
}

void AsioWrapper::dispatchLoop() {
  for (;;) {
    // Retries only when the wait was interrupted by a signal. On any other failure the loop falls
    // through and drains the queue anyway.
    while (sem_wait(&eventsPosted_) != 0 && errno == EINTR) {
    }
    FillEvent event;
    // One wakeup drains every queued event, so later posts may wake the loop to an empty queue,
    // which does no harm.
    while (events_.pop(event)) {
      if (event.state == kUnderrunRun) {
        char line[128];
        std::snprintf(line, sizeof line, "[WARN] underrun: %llu periods (%u ms) played as silence\n",
                      static_cast<unsigned long long>(event.value), event.code);
        platform::debugOutput(line);
      } else if (EventCallback fn = callback_.load()) {
        fn(event.value, event.state, event.user, event.code, event.hasId ? &event.id : nullptr);
      }
      // Counted for every event, the underrun summaries included, so `delivered_` keeps pace with
      // `posted_`.
      delivered_.fetch_add(1);
    }
    // The stop flag is checked only after a wakeup, and only once the queue is empty. Setting it
    // therefore needs a post to the semaphore to take effect.
    if (dispatcherStop_.load() && events_.empty()) return;
  }
}

void AsioWrapper::flushEvents() {
  // On the dispatcher thread the wait would only wait on itself, so it returns at once.
  if (std::this_thread::get_id() == dispatcher_.get_id()) return;
  // Waits only for events posted before this call. Events posted while it waits are not awaited.
  const std::uint64_t target = posted_.load();
  // Bounded: a handler waiting on the caller must not hang it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (delivered_.load() < target && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
