// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/PostedListener.h"

namespace {

// A message of the given kind, with every other field at its default from Message's member
// initializers.
PostedListener::Message message(PostedListener::Message::Kind kind) {
  PostedListener::Message m;
  m.kind = kind;
  return m;
}

// hasId records whether the engine passed an id at all, so answer can hand back a null pointer for
// a null id.
PostedListener::Message withId(PostedListener::Message::Kind kind, const TrackId* id) {
  auto m = message(kind);
  m.hasId = id != nullptr;
  if (id != nullptr) m.id = *id;
  return m;
}

}  // namespace

// The lock is released before notify_one, so the woken taker does not block at once on a lock
// still held here. The queue is first in, first out, with no bound on its length.
void PostedListener::post(Message m) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(m);
  }
  posted_.notify_one();
}

void PostedListener::onPlayStateChanged(int state, int index) {
  auto m = message(Message::PlayState);
  m.state = state;
  m.index = index;
  post(m);
}

// Only the seconds are kept; as in every tag-taking report here, the tag is dropped.
void PostedListener::onPlayTime(std::uint64_t seconds, std::uint32_t) {
  auto m = message(Message::PlayTime);
  m.value = seconds;
  post(m);
}

void PostedListener::onTrackFinished(std::uint32_t) { post(message(Message::TrackFinished)); }

void PostedListener::onRamLoadProgress(std::uint64_t seconds, std::uint32_t) {
  auto m = message(Message::RamLoadProgress);
  m.value = seconds;
  post(m);
}

void PostedListener::onRamLoadCompleted(std::uint32_t) { post(message(Message::RamLoadCompleted)); }

void PostedListener::onRamLoadStopped(std::uint32_t code) {
  auto m = message(Message::RamLoadStopped);
  m.code = code;
  post(m);
}

void PostedListener::onError(std::uint32_t code) {
  auto m = message(Message::Error);
  m.code = code;
  post(m);
}

void PostedListener::onErrorAt(std::uint32_t code, const std::string& path) {
  auto m = message(Message::Error);
  m.code = code;
  m.hasPath = true;
  m.path = path;
  post(m);
}

// Posted as an ordinary Error, so answer acts on its code alone; value carries the milliseconds.
void PostedListener::onDataMissing(std::uint32_t code, const std::string& path, std::uint64_t milliseconds) {
  auto m = message(Message::Error);
  m.code = code;
  m.hasPath = true;
  m.path = path;
  m.value = milliseconds;
  post(m);
}

// A message without its own path falls back to the logic's current path as it is when this is
// called, not when the error was posted.
std::string PostedListener::errorPath(IVeltoLogicAPI& logic, const Message& m) {
  return m.hasPath ? m.path : std::string(logic.getCurrentPath());
}

void PostedListener::onPlaylistEnd() { post(message(Message::PlaylistEnd)); }
void PostedListener::onRestartAt(const TrackId* id) { post(withId(Message::RestartAt, id)); }
void PostedListener::onPreloadRequest(const TrackId* id) { post(withId(Message::PreloadRequest, id)); }

void PostedListener::onDopQuestion(const std::string& device) {
  auto m = message(Message::DopQuestion);
  m.path = device;
  post(m);
}

bool PostedListener::take(Message& out, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate form of wait_for rechecks the queue after each wakeup, so a spurious one does
  // not return early. False means the timeout passed with the queue still empty, and each message
  // is taken by one caller only.
  if (!posted_.wait_for(guard, timeout, [&] { return !queue_.empty(); })) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void PostedListener::onTracksParsed() {
  Message m;
  m.kind = Message::TracksParsed;
  post(std::move(m));
}

void PostedListener::onPlaylistChanged() {
  Message m;
  m.kind = Message::PlaylistChanged;
  post(std::move(m));
}

// Runs on the caller's thread. Kinds not listed, such as PlayState, PlayTime or TracksParsed, need
// no answer.
void PostedListener::answer(IVeltoLogicAPI& logic, const Message& m) {
  switch (m.kind) {
    case Message::TrackFinished: logic.continueAfterTrack(); break;
    case Message::PlaylistEnd: logic.endOfPlaylist(); break;
    case Message::RestartAt: logic.restartAt(m.hasId ? &m.id : nullptr); break;
    case Message::PreloadRequest: logic.preloadNext(m.hasId ? &m.id : nullptr); break;
    case Message::RamLoadStopped: logic.stop(); break;
    case Message::DopQuestion: logic.answerDopQuestion(false); break;
    case Message::Error:
      // The device stopped under us (unplugged, or taken by another program),
      // or the source stopped delivering for seconds.
      if (((m.code >> 8) & 0xFFFFu) == 0x0803 || ((m.code >> 8) & 0xFFFFu) == 0x0704) logic.stop();
      break;
    default: break;
  }
}
