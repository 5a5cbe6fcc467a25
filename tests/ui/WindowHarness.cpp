// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "fixtures/mp3/Mp3Writer.h"
#include "fixtures/wave/WaveWriter.h"

namespace uitest {

namespace {

// Parent folders are made first, since the stream cannot create them.
void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// This logic reports zero known devices whatever the machine has, for Setup::noKnownDevices.
class NoDeviceLogic : public VeltoLogic {
 public:
  using VeltoLogic::VeltoLogic;
  int getKnownDevices(char**, int) override { return 0; }
};

}  // namespace

WindowHarness::WindowHarness() : WindowHarness(Setup{}) {}

// The configuration files and variables are prepared before the logic and window are built.
// XDG_CONFIG_HOME points at the test's folder, and XDG_CONFIG_DIRS at a folder never created, so
// no system-wide settings are found. setup.config is appended after the Device line, so it must be
// whole lines ending in newlines.
WindowHarness::WindowHarness(Setup setup) {
  const std::string config = dir_.file("config");
  const std::string folder = config + "/Orvane Corporation/Quelda";
  std::filesystem::create_directories(config);
  if (!setup.freshConfig) {
    writeText(folder + "/drivers.ini", setup.drivers);
    writeText(folder + "/devices.ini", setup.devices);
    writeText(folder + "/config.ini", "[Config]\nDevice=" + setup.device + "\n" + setup.config);
  }
  std::filesystem::create_directories(dir_.file("root"));
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", dir_.file("no-system-config").c_str(), 1);

  VeltoLogic::Environment environment;
  environment.systemRoot = dir_.file("root");
  environment.devicesIni = folder + "/devices.ini";
  logic_ =
      setup.noKnownDevices ? std::make_unique<NoDeviceLogic>(environment) : std::make_unique<VeltoLogic>(environment);
  CVeltoDlg::Options options;
  options.settingsPath = folder + "/config.ini";
  options.systemRoot = dir_.file("root");
  options.watchDevices = setup.watchDevices;
  window_ = std::make_unique<CVeltoDlg>(logic_.get(), options);
  window_->show();
  // Throwing from the constructor fails the test that built the harness.
  if (!QTest::qWaitForWindowExposed(window_.get())) throw std::runtime_error("the window was not exposed");
}

// The logic is stopped first and outlives the window, which holds a raw pointer to it. Posted
// events are then delivered while the logic still exists.
WindowHarness::~WindowHarness() {
  logic_->stop();
  window_.reset();
  QCoreApplication::sendPostedEvents();
  logic_.reset();
}

QString WindowHarness::wave(const std::string& name, double seconds, std::uint32_t rate) {
  const std::string path = dir_.file(name);
  // Each frame is 4 bytes, 2 channels of 16 bits. For example, 12 s at 44100 Hz gives 529200
  // frames, or 2116800 bytes.
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::uint8_t> samples(frames * 4);
  // The fixed seed gives the same bytes on every run. Bits 24–26 of each step give byte values
  // 0..7, a quiet noise.
  std::uint32_t x = 12345;
  for (auto& b : samples) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>((x >> 24) & 0x07);
  }
  fixtures::writeFile(path, fixtures::wave::pcm(2, rate, 16, samples));
  return QString::fromStdString(path);
}

QString WindowHarness::longWave(const std::string& name, std::uint32_t rate, std::uint32_t seconds) {
  const std::string path = dir_.file(name);
  // Each frame is 6 bytes, 2 channels of 24 bits. For example, 192000 · 6 · 300 = 345600000 bytes.
  const std::uint64_t dataSize = std::uint64_t{rate} * 6 * seconds;
  using fixtures::wave::Chunk;
  auto bytes = fixtures::wave::riff({Chunk("fmt ", fixtures::wave::fmt(1, 2, rate, 24)), Chunk("data", {})});
  // Patch the sizes the empty data chunk was written with.
  const auto put32 = [&bytes](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The RIFF size at offset 4 counts everything after the first 8 bytes, the promised data
  // included.
  put32(4, bytes.size() - 8 + dataSize);
  // This relies on the empty data chunk ending the buffer, so its size field is the last four
  // bytes.
  put32(bytes.size() - 4, dataSize);
  fixtures::writeFile(path, bytes);
  // Extending the file fills it with zeros, the silence the header promises.
  std::filesystem::resize_file(path, bytes.size() + dataSize);
  return QString::fromStdString(path);
}

QString WindowHarness::mp3(const std::string& name) {
  const std::string path = dir_.file(name);
  fixtures::mp3::Bytes file;
  // The file holds 40 frames of 417 bytes each, the same audio as taggedMp3 without the tag.
  for (int i = 0; i < 40; ++i) fixtures::mp3::append(file, fixtures::mp3::frame({}, 417));
  fixtures::writeFile(path, file);
  return QString::fromStdString(path);
}

QString WindowHarness::taggedMp3(const std::string& name, const std::string& title, const std::string& artist,
                                 const std::string& album, int track) {
  fixtures::mp3::Bytes file;
  for (int i = 0; i < 40; ++i) fixtures::mp3::append(file, fixtures::mp3::frame({}, 417));
  fixtures::mp3::Bytes tag = fixtures::mp3::id3v1(title, artist, album);
  // The track is cast to a byte, so values above 255 wrap.
  tag[126] = static_cast<std::uint8_t>(track);  // ID3v1.1: byte 125 stays zero
  fixtures::mp3::append(file, tag);
  const std::string path = dir_.file(name);
  fixtures::writeFile(path, file);
  return QString::fromStdString(path);
}

QString WindowHarness::folder(const std::string& name) {
  std::filesystem::create_directories(dir_.file(name));
  return QString::fromStdString(dir_.file(name));
}

QString WindowHarness::textFile(const std::string& name) {
  writeText(dir_.file(name), "not audio\n");
  return QString::fromStdString(dir_.file(name));
}

// qWaitFor keeps processing events while it polls, so the window and logic go on running during
// the wait.
bool WindowHarness::waitFor(const std::function<bool()>& done, int timeoutMs) {
  return QTest::qWaitFor(done, timeoutMs);
}

// A parentless timer looks for the active modal every 20 ms, and only message boxes are answered.
// The "answered" property stops a later tick from recording a box twice before it closes. The
// shared counter outlives the lambda's copies. The lambda captures this, so the harness must
// outlive a timer that has not yet answered count boxes.
void WindowHarness::answerModals(std::vector<int> buttons, int count) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto left = std::make_shared<int>(count);
  QObject::connect(timer, &QTimer::timeout, timer, [this, timer, buttons, left] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->property("answered").toBool()) return;
    for (int button : buttons) {
      if (QAbstractButton* b = box->button(static_cast<QMessageBox::StandardButton>(button))) {
        box->setProperty("answered", true);
        // The box is recorded before the click, since the click may open the next modal in a
        // nested loop.
        modals.push_back({box->windowTitle(), box->text()});
        if (--*left == 0) {
          timer->stop();
          timer->deleteLater();
        }
        b->click();
        return;
      }
    }
  });
  timer->start();
}

}  // namespace uitest
