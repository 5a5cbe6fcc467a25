// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>
#include <utility>

namespace ui {

// Notices sound cards coming and going, discs leaving CD drives, and edits of
// the driver, device and disc configuration, by a short poll; changed()
// stands for a device-change notification.
class DeviceWatcher : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollMs = 1000;

  // systemRoot: where proc/asound/cards is read ("/" normally).
  explicit DeviceWatcher(std::string systemRoot, QObject* parent = nullptr);
  void start() { timer_.start(kPollMs); }
  void stop() { timer_.stop(); }
  // Compares with the last look; true (and changed()) when anything differs.
  bool poll();
  // Drive letters (bit n: 'A' + n) whose disc went away since the last call.
  std::uint32_t takeRemovedMedia() { return std::exchange(removedMedia_, 0); }

 signals:
  void changed();

 private:
  static std::uint32_t mediaLetters();
  std::string snapshot() const;

  std::string systemRoot_;
  std::string last_;
  std::uint32_t media_ = 0;
  std::uint32_t removedMedia_ = 0;
  QTimer timer_;
};

}  // namespace ui
