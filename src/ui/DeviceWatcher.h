#pragma once

#include <QObject>
#include <QTimer>
#include <string>

namespace ui {

// Notices sound cards coming and going, and edits of the driver, device and
// disc configuration, by a short poll; changed() stands for a device-change
// notification.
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

 signals:
  void changed();

 private:
  std::string snapshot() const;

  std::string systemRoot_;
  std::string last_;
  QTimer timer_;
};

}  // namespace ui
