// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "logic/VeltoLogic.h"
#include "ui/CVeltoDlg.h"

namespace uitest {

// The window over the real logic, engine module and virtual device, with a
// configuration folder of the test's own.
class WindowHarness {
 public:
  struct Setup {
    std::string drivers = "[Quelda Virtual Driver]\n";
    std::string device = "Quelda Virtual Driver";
    // Stands for a machine with nothing the player knows plugged in.
    bool noKnownDevices = false;
    // The window's own device poll, for tests of drives and discs coming and going.
    bool watchDevices = false;
    // devices.ini: rows naming more devices, e.g. other virtual ones.
    std::string devices;
    // More [Config] lines for config.ini.
    std::string config;
    // An empty configuration folder, as on the first start: the fields above
    // are not written.
    bool freshConfig = false;
  };

  WindowHarness();
  explicit WindowHarness(Setup setup);
  ~WindowHarness();

  CVeltoDlg& window() { return *window_; }
  VeltoLogic& logic() { return *logic_; }
  const fixtures::TempDir& dir() const { return dir_; }

  // A 16-bit stereo WAVE of `seconds`, quiet noise.
  QString wave(const std::string& name, double seconds, std::uint32_t rate = 44100);
  // A WAVE whose header promises `seconds` of 24-bit audio; the data is a
  // sparse run of zeros, so long tracks cost no disk space.
  QString longWave(const std::string& name, std::uint32_t rate, std::uint32_t seconds);
  QString mp3(const std::string& name);
  // About a second of MP3 with an ID3v1.1 tag.
  QString taggedMp3(const std::string& name, const std::string& title, const std::string& artist,
                    const std::string& album, int track);
  QString folder(const std::string& name);
  QString textFile(const std::string& name);

  // Processes events until `done` holds; false on timeout.
  static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);
  // Answers the next `count` message boxes, each with the first of `buttons`
  // it offers, recording their captions and texts in `modals`.
  void answerModals(std::vector<int> buttons, int count);
  struct Modal {
    QString title;
    QString text;
  };
  std::vector<Modal> modals;

 private:
  fixtures::TempDir dir_;
  std::unique_ptr<VeltoLogic> logic_;
  std::unique_ptr<CVeltoDlg> window_;
};

}  // namespace uitest
