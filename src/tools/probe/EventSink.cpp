// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/EventSink.h"

#include "errors/ErrorReason.h"

namespace probe {

// When the text for this code is empty, nothing is printed.
void printError(ErrorCode code, const std::string& file) {
  const std::string text = errors::errorMessage(code, file, errors::languageFromLocale());
  if (!text.empty()) std::fprintf(stderr, "quelda-probe: %s\n", text.c_str());
}

// The static entry point for the decoder. user is the EventSink given to setCallback, a null user
// is ignored, and the track id is not used.
void EventSink::callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId*) {
  if (user != nullptr) static_cast<EventSink*>(user)->onEvent(value, state, code);
}

// Runs on the decoder's threads, so every counter changes under lock_. The error line is flushed
// at once, and any state not listed returns without waking waiters.
void EventSink::onEvent(std::uint64_t value, State state, unsigned code) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    switch (state) {
      case Error:
        ++errors_;
        std::fprintf(out_, "error=0x%08x\n", code);
        std::fflush(out_);
        printError(code, file_);
        break;
      case TrackFinished: ++trackFinished_; break;
      case RamLoadProgress: ramSeconds_ = value; break;
      case RamLoadCompleted: ramCompleted_ = true; break;
      case RamLoadStopped: ramStopped_ = true; break;
      default: return;
    }
  }
  // Notifies after the lock is released, so a woken waiter can take the lock at once.
  changed_.notify_all();
}

int EventSink::errors() {
  std::lock_guard<std::mutex> guard(lock_);
  return errors_;
}

int EventSink::trackFinished() {
  std::lock_guard<std::mutex> guard(lock_);
  return trackFinished_;
}

bool EventSink::ramLoadCompleted() {
  std::lock_guard<std::mutex> guard(lock_);
  return ramCompleted_;
}

std::uint64_t EventSink::ramLoadedSeconds() {
  std::lock_guard<std::mutex> guard(lock_);
  return ramSeconds_;
}

bool EventSink::ramLoadStopped() {
  std::lock_guard<std::mutex> guard(lock_);
  return ramStopped_;
}

bool EventSink::waitForRamLoadEnd(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is checked first, so an end that already happened returns true without waiting.
  // A timeout returns false.
  return changed_.wait_for(guard, timeout, [this] { return ramCompleted_ || ramStopped_; });
}

}  // namespace probe
