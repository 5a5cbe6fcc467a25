// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include "logic/PostedListener.h"

// Queues the logic's reports as PostedListener does and asks the control
// loop to take them: `wake` posts the job that drains the queue.
class PostingListener : public IVLCallbackListener {
 public:
  // `queue` is shared with whoever drains it; `wake` is called once for each report.
  PostingListener(std::shared_ptr<PostedListener> queue, std::function<void()> wake)
      : queue_(std::move(queue)), wake_(std::move(wake)) {}

  void onPlayStateChanged(int state, int index) override {
    // Capturing by reference is fine here because forward calls the lambda before returning.
    forward([&] { queue_->onPlayStateChanged(state, index); });
  }
  void onPlayTime(std::uint64_t seconds, std::uint32_t tag) override {
    forward([&] { queue_->onPlayTime(seconds, tag); });
  }
  void onTrackFinished(std::uint32_t tag) override {
    forward([&] { queue_->onTrackFinished(tag); });
  }
  void onRamLoadProgress(std::uint64_t seconds, std::uint32_t tag) override {
    forward([&] { queue_->onRamLoadProgress(seconds, tag); });
  }
  void onRamLoadCompleted(std::uint32_t tag) override {
    forward([&] { queue_->onRamLoadCompleted(tag); });
  }
  void onRamLoadStopped(std::uint32_t code) override {
    forward([&] { queue_->onRamLoadStopped(code); });
  }
  void onError(std::uint32_t code) override {
    forward([&] { queue_->onError(code); });
  }
  void onErrorAt(std::uint32_t code, const std::string& path) override {
    forward([&] { queue_->onErrorAt(code, path); });
  }
  void onPlaylistEnd() override {
    forward([&] { queue_->onPlaylistEnd(); });
  }
  void onRestartAt(const TrackId* id) override {
    forward([&] { queue_->onRestartAt(id); });
  }
  void onPreloadRequest(const TrackId* id) override {
    forward([&] { queue_->onPreloadRequest(id); });
  }
  void onTracksParsed() override {
    forward([&] { queue_->onTracksParsed(); });
  }
  void onPlaylistChanged() override {
    forward([&] { queue_->onPlaylistChanged(); });
  }
  void onDopQuestion(const std::string& device) override {
    forward([&] { queue_->onDopQuestion(device); });
  }

 private:
  // The report is queued before wake runs, so the job that wake posts finds it. Each report calls
  // wake once, so several wakes may come before a drain.
  template <class F>
  void forward(F&& f) {
    f();
    wake_();
  }
  std::shared_ptr<PostedListener> queue_;
  std::function<void()> wake_;
};
