// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "contract/TrackId.h"

namespace ui {

// A report posted to the main window: the queued counterpart of a window
// message. code selects the handling, arg is the small signed argument (an
// index), value the payload; a TrackId or dropped paths travel by value.
class WindowEvent : public QEvent {
 public:
  enum Code : int {
    PlayState = 1,
    PlayTime = 2,
    TrackFinished = 3,
    RamLoadProgress = 4,
    RamLoadCompleted = 5,
    RamLoadStopped = 6,
    Error = 7,
    PlaylistEnd = 8,
    RestartAt = 9,
    PreloadRequest = 10,
    PreferencesClosed = 11,
    OpenCdClosed = 12,
    RamModeCancel = 13,
    TracksParsed = 14,
    DopQuestion = 15,  // paths: the device
    PlaylistChanged = 16,
    Command = 100,  // a button's command id in value
    FilesDropped = 1000,
    MoveRows = 1001,
    PlaySelected = 1002,
  };

  WindowEvent(Code code, int arg, std::uint64_t value);
  static QEvent::Type typeOf(Code code) { return static_cast<QEvent::Type>(int{QEvent::User} + int{code}); }
  static bool isWindowEvent(const QEvent* e) {
    const int t = e->type();
    return t > int{QEvent::User} && t <= int{QEvent::User} + int{PlaySelected};
  }

  Code code() const { return code_; }
  int arg() const { return arg_; }
  std::uint64_t value() const { return value_; }

  std::optional<TrackId> trackId;
  QStringList paths;
  // Error: the milliseconds of audio a file cut short lacks; 0 for other errors.
  std::uint64_t missingMs = 0;

 private:
  Code code_;
  int arg_;
  std::uint64_t value_;
};

}  // namespace ui
