// SPDX-License-Identifier: GPL-3.0-or-later
// The playback order: shuffling and the walks that next, previous and the
// automatic continuation take over it, passing entries marked skip.
#include <numeric>

#include "logic/PlayListManager.h"

// Takes a place in order_, not a display index, and does no bounds check; callers must pass a
// place in range.
bool PlayListManager::skippedAt(int place) const {
  return items_[static_cast<std::size_t>(order_[static_cast<std::size_t>(place)])].skip;
}

// Linear search; -1 when the display index is not in the order.
int PlayListManager::placeOf(int index) const {
  for (std::size_t p = 0; p < order_.size(); ++p) {
    if (order_[p] == index) return static_cast<int>(p);
  }
  return -1;
}

// The playback order becomes the display order. position_ is left as it was, so the caller must
// set it again.
void PlayListManager::identityOrder() {
  order_.resize(items_.size());
  std::iota(order_.begin(), order_.end(), 0);
}

// keepIndex is a display index, and its place in the new order becomes the position.
void PlayListManager::rebuildOrder(int keepIndex) {
  identityOrder();
  if (shuffle_) fullShuffle();
  position_ = keepIndex < 0 ? -1 : placeOf(keepIndex);
}

// Each place i swaps with a place drawn from i onward, the draw bounded by the n - i places still
// unplaced.
void PlayListManager::fullShuffle() {
  const int n = static_cast<int>(order_.size());
  for (int i = 0; i < n; ++i) {
    const auto r = static_cast<int>(random_.below(static_cast<std::uint64_t>(n - i)));
    std::swap(order_[static_cast<std::size_t>(i)], order_[static_cast<std::size_t>(i + r)]);
  }
}

// The given entry moves to place 0, and the rest are shuffled behind it, with d counting the
// places left after i.
void PlayListManager::shuffleKeepingFirst(int index) {
  const int place = placeOf(index);
  if (order_.empty() || place < 0) return;
  std::swap(order_[static_cast<std::size_t>(place)], order_[0]);
  const int n = static_cast<int>(order_.size());
  int d = n - 1;
  for (int i = 1; i < n; ++i, --d) {
    const auto r = static_cast<int>(random_.below(static_cast<std::uint64_t>(d)));
    std::swap(order_[static_cast<std::size_t>(i)], order_[static_cast<std::size_t>(i + r)]);
  }
}

// The current entry stays current at its new place. Turning shuffle off restores the display
// order.
void PlayListManager::setShuffle(bool on) {
  shuffle_ = on;
  const int current = getCurrentIndex();
  if (on) {
    fullShuffle();
  } else {
    identityOrder();
  }
  position_ = current < 0 ? -1 : placeOf(current);
}

// First entry at or after `place` that is not skipped, looking at no more than
// the whole order once; -1 when there is none.
int PlayListManager::walkForward(int place, bool wrap) const {
  const int n = static_cast<int>(order_.size());
  // looked caps the walk at n steps, so with wrap on and every entry skipped it returns -1 instead
  // of looping.
  for (int looked = 0; looked < n; ++looked, ++place) {
    if (place >= n) {
      if (!wrap) return -1;
      place = 0;
    }
    if (!skippedAt(place)) return order_[static_cast<std::size_t>(place)];
  }
  return -1;
}

// Mode 0 stops at the end, while modes 1 and 2 wrap to the start. Example: with n 4 at place 3,
// mode 0 gives -1 and mode 1 walks from place 0. Place -1 starts at place 0.
int PlayListManager::nextFrom(int place) const {
  const int n = static_cast<int>(order_.size());
  if (n == 0) return -1;
  const int p = place + 1;
  switch (repeatMode_) {
    case 0: return p >= n ? -1 : walkForward(p, false);
    case 1:
    case 2: return walkForward(p >= n ? 0 : p, true);
    default: return -1;
  }
}

int PlayListManager::getNextIndex() const { return nextFrom(position_); }

int PlayListManager::getFollowingIndexAfter(int index) const {
  const int place = placeOf(index);
  if (place < 0) return -1;
  switch (repeatMode_) {
    case 0:
    case 1: return nextFrom(place);
    case 2:
      // The title repeats unless it is marked skip.
      return walkForward(place, true);
    default: return -1;
  }
}

// In mode 2 the current entry is its own first candidate, and with nothing current there is no
// candidate.
int PlayListManager::getFollowingIndex() const {
  const int n = static_cast<int>(order_.size());
  switch (repeatMode_) {
    case 0:
    case 1: return nextFrom(position_);
    case 2:
      if (position_ < 0 || position_ >= n) return -1;
      return walkForward(position_, true);
    default: return -1;
  }
}

// In mode 0, with nothing current or at place 0, the first entry is the target unless skipped.
// Modes 1 and 2 step back one place and wrap from the first place to the last.
int PlayListManager::getPreviousIndex() const {
  const int n = static_cast<int>(order_.size());
  if (n == 0) return -1;
  switch (repeatMode_) {
    case 0: {
      if (position_ < 1) return skippedAt(0) ? -1 : order_[0];
      // A skipped previous entry is passed forwards, not backwards.
      return walkForward(position_ - 1, true);
    }
    case 1:
    case 2: return walkForward(position_ - 1 < 0 ? n - 1 : position_ - 1, true);
    default: return -1;
  }
}

// The first entry in playback order that is not skipped, without wrapping.
int PlayListManager::getFirstIndex() const { return walkForward(0, false); }
