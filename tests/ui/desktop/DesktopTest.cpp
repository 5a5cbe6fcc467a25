// SPDX-License-Identifier: GPL-3.0-or-later
// The real quelda on a virtual X server with a window manager, driven by
// real X input through xdotool: what offscreen tests cannot see, such as
// mouse grabs and the window frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

// The middle of the first row, in window coordinates: the list starts 144 px
// under the menu bar, its header is 32 px high and its rows 22 px.
constexpr int kFirstRowY = 207;

bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(50);
  }
  return true;
}

struct Result {
  int exitCode = -1;
  QString output;
};

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        GTEST_SKIP() << tool << " is not installed (packages xvfb, openbox, xdotool, x11-utils)";
      }
    }
    startDisplay();
    ASSERT_FALSE(display_.isEmpty()) << "no X server could be started";
    ASSERT_TRUE(startWindowManager()) << "the window manager did not come up on " << display_.toStdString();

    const std::string folder = configFolder();
    std::filesystem::create_directories(folder);
    writeText(folder + "/drivers.ini", "[Quelda Virtual Driver]\n");
    writeText(folder + "/devices.ini", "");
    writeText(folder + "/config.ini", "[Config]\nDevice=Quelda Virtual Driver\n");
  }

  void TearDown() override {
    // Asked to end first, so the server removes its lock and socket.
    for (QProcess* p : {&quelda_, &wm_, &server_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  std::string configFolder() const { return dir_.file("config") + "/Orvane Corporation/Quelda"; }

  static void writeText(const std::string& path, const std::string& text) {
    fixtures::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // The first free display number from a spread start, so parallel runs on
  // one machine rarely collide; a server that fails to start moves us on.
  void startDisplay() {
    const int base = 100 + static_cast<int>(QCoreApplication::applicationPid() % 400);
    for (int n = base; n < base + 40; ++n) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
          std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        continue;
      }
      const QString name = QStringLiteral(":%1").arg(n);
      server_.setStandardOutputFile(QProcess::nullDevice());
      server_.setStandardErrorFile(QProcess::nullDevice());
      server_.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"), screen_,
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!server_.waitForStarted()) continue;
      display_ = name;
      if (waitFor([this] { return server_.state() != QProcess::Running || tool("xprop", {"-root"}).exitCode == 0; },
                  10000) &&
          server_.state() == QProcess::Running) {
        return;
      }
      server_.kill();
      server_.waitForFinished(5000);
      display_.clear();
    }
  }

  // Now and then openbox starts on a loaded machine without ever taking the
  // screen; a second try gets it.
  bool startWindowManager() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      wm_.setProcessEnvironment(xEnvironment());
      wm_.setStandardOutputFile(QProcess::nullDevice());
      wm_.setStandardErrorFile(QProcess::nullDevice());
      wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
      if (!wm_.waitForStarted()) return false;
      const bool up = waitFor(
          [this] {
            return wm_.state() != QProcess::Running ||
                   tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).output.contains(QLatin1String("window id"));
          },
          8000);
      if (up && wm_.state() == QProcess::Running) return true;
      wm_.kill();
      wm_.waitForFinished(5000);
    }
    return false;
  }

  QProcessEnvironment xEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    return env;
  }

  Result tool(const char* program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(xEnvironment());
    p.start(QString::fromLatin1(program), args);
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished();
      return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
  }

  bool xdotool(const QStringList& args) const { return tool("xdotool", args).exitCode == 0; }

  // The window's MPRIS PlaybackStatus, read from the private session bus.
  QString playbackStatus() const {
    const Result r = tool("dbus-send", {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.quelda",
                                        "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                                        "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"});
    for (const QString status : {"Playing", "Paused", "Stopped"}) {
      if (r.output.contains('"' + status + '"')) return status;
    }
    return {};
  }

  // Visible windows of the program whose title matches `pattern`.
  QStringList windows(const QString& pattern) const {
    return tool("xdotool", {"search", "--onlyvisible", "--name", pattern}).output.split('\n', Qt::SkipEmptyParts);
  }

  // Every visible window the program has mapped, popups included.
  QStringList programWindows() const {
    return tool("xdotool", {"search", "--onlyvisible", "--class", "quelda"}).output.split('\n', Qt::SkipEmptyParts);
  }

  std::map<std::string, int> geometry(const QString& window) const {
    std::map<std::string, int> out;
    for (const QString& line :
         tool("xdotool", {"getwindowgeometry", "--shell", window}).output.split('\n', Qt::SkipEmptyParts)) {
      const auto eq = line.indexOf('=');
      if (eq > 0) out[line.left(eq).toStdString()] = line.mid(eq + 1).toInt();
    }
    out.erase("WINDOW");  // a new id at every start
    return out;
  }

  QString wave(const std::string& name, std::size_t seconds = 20) {
    const std::size_t frames = 44100 * seconds;
    fixtures::writeFile(dir_.file(name), fixtures::wave::pcm(2, 44100, 16, std::vector<std::uint8_t>(frames * 4)));
    return QString::fromStdString(dir_.file(name));
  }

  QProcessEnvironment programEnvironment() const {
    QProcessEnvironment env = xEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir_.file("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QString::fromStdString(dir_.file("no-system-config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(extraEnv_);
    return env;
  }

  static QString program() { return QString::fromLocal8Bit(std::getenv("QUELDA_BIN_DIR")) + QStringLiteral("/quelda"); }

  // Starts the window and waits until the window manager shows it; returns its id.
  QString start(const QStringList& files) {
    quelda_.setProcessEnvironment(programEnvironment());
    quelda_.setStandardOutputFile(QProcess::nullDevice());
    quelda_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quelda_.start(program(), files);
    if (!quelda_.waitForStarted()) return {};
    QStringList found;
    if (!waitFor([&] { return !(found = windows(QStringLiteral("^Quelda$"))).isEmpty(); })) return {};
    const QString window = found.front();
    // The window manager frames and places it after mapping: wait until it rests.
    settledGeometry(window);
    return window;
  }

  // Closes the window the way a user does (the window manager's Alt+F4) and
  // waits for the program to end.
  bool closeAndWait(const QString& window) {
    if (!xdotool({"windowactivate", "--sync", window})) return false;
    if (!xdotool({"key", "alt+F4"})) return false;
    return quelda_.waitForFinished(15000) && quelda_.exitStatus() == QProcess::NormalExit;
  }

  // A second start with files, as a file manager's Open With does: it hands
  // them to the running window and ends.
  bool handOver(const QStringList& files) const {
    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.setStandardOutputFile(QProcess::nullDevice());
    second.start(program(), files);
    return second.waitForFinished(15000) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
  }

  bool maximized(const QString& window) const {
    return tool("xprop", {"-id", window, "_NET_WM_STATE"}).output.contains(QLatin1String("MAXIMIZED_VERT"));
  }

  std::map<std::string, std::string> windowKeys() const {
    std::map<std::string, std::string> keys;
    QFile file(QString::fromStdString(configFolder() + "/config.ini"));
    if (!file.open(QIODevice::ReadOnly)) return keys;
    bool inWindow = false;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
      const QString line = raw.trimmed();
      if (line.startsWith('[')) inWindow = line == QLatin1String("[Window]");
      const auto eq = line.indexOf('=');
      if (inWindow && eq > 0) keys[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
    }
    return keys;
  }

  // Windows of the program that were not there before.
  QStringList newWindows(const QStringList& before) const {
    QStringList added;
    for (const QString& w : programWindows())
      if (!before.contains(w)) added.append(w);
    return added;
  }

  // Waits until the window's geometry stops changing and returns it.
  std::map<std::string, int> settledGeometry(const QString& window) const {
    std::map<std::string, int> last;
    waitFor([&] {
      const auto now = geometry(window);
      const bool settled = now == last && !now.empty();
      last = now;
      QThread::msleep(100);
      return settled;
    });
    return last;
  }

  fixtures::TempDir dir_;
  QString screen_ = QStringLiteral("1280x1024x24");
  QProcessEnvironment extraEnv_;
  QString display_;
  QProcess server_;
  QProcess wm_;
  QProcess quelda_;
};

// A row dragged with the real mouse must move, and the mouse must be free
// afterwards: a click on the menu bar opens the menu.
TEST_F(DesktopTest, DraggingARowMovesItAndLeavesTheMouseFree) {
  const QString window = start({wave("a.wav"), wave("b.wav"), wave("c.wav")});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  const auto at = [&](int x, int y) {
    return QStringList{"mousemove", "--window", window, QString::number(x), QString::number(y)};
  };
  const int firstRow = kFirstRowY;
  const auto doubleClickFirstRow = [&] {
    return xdotool(at(300, firstRow) + QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
  };

  // Where the first row is: a double-click there plays a.wav.
  ASSERT_TRUE(doubleClickFirstRow());
  ASSERT_TRUE(waitFor([&] { return !windows(QStringLiteral("^a\\.wav .+ Quelda$")).isEmpty(); }))
      << "the first row is not where the test presses";

  // Drag it below the last row, in steps as a hand does.
  ASSERT_TRUE(xdotool(at(300, firstRow) + QStringList{"mousedown", "1"} + at(300, firstRow + 20) +
                      QStringList{"sleep", "0.2"} + at(300, firstRow + 200) + QStringList{"sleep", "0.2"} +
                      QStringList{"mouseup", "1"}));

  // b.wav is now first: double-clicking the first row plays it.
  ASSERT_TRUE(doubleClickFirstRow());
  EXPECT_TRUE(waitFor([&] { return !windows(QStringLiteral("^b\\.wav .+ Quelda$")).isEmpty(); }))
      << "the row did not move, or the click did not reach the list";

  // A click on "File" opens its menu: one more window of the program shows.
  const QStringList before = programWindows();
  ASSERT_TRUE(xdotool(at(20, 10) + QStringList{"click", "1"}));
  EXPECT_TRUE(waitFor([&] { return programWindows().size() > before.size(); }, 10000))
      << "the menu did not open: the mouse is still held";
}

// Space on the keyboard pauses and resumes; what the window does is read
// back through its remote-control interface.
TEST_F(DesktopTest, SpaceTogglesPause) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
      QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty()) {
    GTEST_SKIP() << "no session bus (run under dbus-run-session) or no dbus-send";
  }
  const QString window = start({wave("a.wav")});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  ASSERT_TRUE(waitFor([&] { return playbackStatus() == "Stopped"; })) << playbackStatus().toStdString();

  ASSERT_TRUE(xdotool({"key", "space"}));
  ASSERT_TRUE(waitFor([&] { return playbackStatus() == "Playing"; })) << playbackStatus().toStdString();
  ASSERT_TRUE(xdotool({"key", "space"}));
  ASSERT_TRUE(waitFor([&] { return playbackStatus() == "Paused"; })) << playbackStatus().toStdString();
  EXPECT_FALSE(windows(QStringLiteral("^Paused .+ a\\.wav .+ Quelda$")).isEmpty());
  ASSERT_TRUE(xdotool({"key", "space"}));
  EXPECT_TRUE(waitFor([&] { return playbackStatus() == "Playing"; })) << playbackStatus().toStdString();
}

// The desktop's usual keys: Ctrl+, opens Preferences, Escape closes it,
// Ctrl+Q ends the program as closing the window does.
TEST_F(DesktopTest, CtrlCommaOpensPreferencesAndCtrlQQuits) {
  const QString window = start({wave("a.wav")});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  ASSERT_TRUE(xdotool({"key", "ctrl+comma"}));
  ASSERT_TRUE(waitFor([&] { return !windows(QStringLiteral("^Preferences$")).isEmpty(); }));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(waitFor([&] { return windows(QStringLiteral("^Preferences$")).isEmpty(); }));
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
  ASSERT_TRUE(quelda_.waitForFinished(15000)) << "still running after Ctrl+Q";
  EXPECT_EQ(quelda_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quelda_.exitCode(), 0);
}

// Ctrl+F and typing narrow the list: the first row shown is then the one
// that matched, and a double-click there plays it.
TEST_F(DesktopTest, FilterBoxNarrowsTheRows) {
  const QString window = start({wave("apple.wav"), wave("banana.wav"), wave("cherry.wav")});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  ASSERT_TRUE(xdotool({"key", "ctrl+f"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "60", "CHER"}));
  QThread::msleep(300);
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, "300", QString::number(kFirstRowY), "click", "--repeat", "2",
                       "--delay", "80", "1"}));
  EXPECT_TRUE(waitFor([&] { return !windows(QStringLiteral("^cherry\\.wav .+ Quelda$")).isEmpty(); }))
      << "the first row shown is not the one that matched";
}

// Three starts and exits leave the window where and as large as it was.
TEST_F(DesktopTest, StartAndExitKeepTheWindowGeometry) {
  std::vector<std::map<std::string, int>> shown;
  std::vector<std::map<std::string, std::string>> saved;
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    const QString window = start({});
    ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
    shown.push_back(geometry(window));
    ASSERT_TRUE(closeAndWait(window)) << "the window did not close";
    saved.push_back(windowKeys());
  }
  EXPECT_EQ(shown[0]["WIDTH"], 800);
  EXPECT_EQ(shown[0]["HEIGHT"], 600);
  for (int cycle = 1; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    EXPECT_EQ(shown[cycle], shown[0]);
    EXPECT_EQ(saved[cycle], saved[0]);
  }
  // The keys older versions read are still written.
  for (const char* key : {"X", "Y", "Width", "Height"}) EXPECT_TRUE(saved[0].count(key)) << key;
}

// The window manager may not make the window smaller than half of a
// 1366-pixel screen allows, and can make it exactly that small.
TEST_F(DesktopTest, TheWindowShrinksToItsMinimumAndNoFurther) {
  const QString window = start({});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  const auto resizeTo = [&](int w, int h) {
    if (!xdotool({"windowsize", "--sync", window, QString::number(w), QString::number(h)}))
      return std::map<std::string, int>{};
    return settledGeometry(window);
  };
  auto small = resizeTo(300, 200);
  EXPECT_EQ(small["WIDTH"], 640);
  EXPECT_EQ(small["HEIGHT"], 400);
  auto exact = resizeTo(640, 400);
  EXPECT_EQ(exact["WIDTH"], 640);
  EXPECT_EQ(exact["HEIGHT"], 400);
  ASSERT_TRUE(closeAndWait(window));
}

// Files added in one run are the list of the next, without being saved as a
// playlist by the user.
TEST_F(DesktopTest, TheListComesBackAtTheNextStart) {
  const QString a = wave("a.wav");
  const QString b = wave("b.wav");
  QString window = start({a, b});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  // Files alone are no playlist file of the user's: it closes without a question.
  ASSERT_TRUE(closeAndWait(window)) << "the window did not close";

  QFile kept(QString::fromStdString(configFolder() + "/last.ppl"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "no last playlist in the config folder";
  const QString text = QString::fromUtf8(kept.readAll());
  EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2) << text.toStdString();
  EXPECT_LT(text.indexOf(a), text.indexOf(b)) << text.toStdString();

  window = start({});
  ASSERT_FALSE(window.isEmpty()) << "the window did not come back";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  // The first row (as in the drag test) is a.wav: a double-click plays it.
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, "300", QString::number(kFirstRowY), "click", "--repeat", "2",
                       "--delay", "80", "1"}));
  EXPECT_TRUE(waitFor([&] { return !windows(QStringLiteral("^a\\.wav .+ Quelda$")).isEmpty(); }))
      << "the list did not come back";
  // Nothing was edited since it was reopened: it closes without a question.
  ASSERT_TRUE(closeAndWait(window));
}

// The question whether a converter takes DoP comes up on the first DSD
// track; a click on its button answers it and the track plays.
TEST_F(DesktopTest, TheDopQuestionAnswersToTheMouse) {
  writeText(configFolder() + "/drivers.ini", "[Plain DAC]\nbackend = virtual\ndsd = no\naskDop = yes\n");
  writeText(configFolder() + "/devices.ini", "[Devices]\nQuelda Virtual Audio = Plain DAC\n");
  writeText(configFolder() + "/config.ini", "[Config]\nDevice=Plain DAC\n");
  fixtures::dsd::DsfOptions dsf;
  dsf.groups = 1000;  // 11 seconds
  fixtures::writeFile(dir_.file("a.dsf"), fixtures::dsd::dsf(dsf).file);
  const QString window = start({QString::fromStdString(dir_.file("a.dsf"))});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  const QStringList before = programWindows();
  ASSERT_TRUE(xdotool({"key", "space"}));
  QString question;
  ASSERT_TRUE(waitFor([&] {
    const QStringList added = newWindows(before);
    if (!added.isEmpty()) question = added.front();
    return !question.isEmpty();
  })) << "no question about DoP";
  auto box = settledGeometry(question);
  // Its buttons sit in the bottom right corner; the rightmost one is pressed.
  ASSERT_TRUE(xdotool({"mousemove", "--window", question, QString::number(box["WIDTH"] - 40),
                       QString::number(box["HEIGHT"] - 22), "click", "1"}));
  EXPECT_TRUE(waitFor([&] { return !programWindows().contains(question); }, 5000)) << "the click did not answer";
  EXPECT_TRUE(waitFor([&] { return !windows(QStringLiteral("^a\\.dsf .+ Quelda$")).isEmpty(); }))
      << "the track did not play after the answer";
}

// "Save playlist" with the M3U choice writes an M3U file under the name typed.
TEST_F(DesktopTest, SavingWithTheM3uChoiceWritesM3u) {
  const QString window = start({wave("a.wav")});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  const QStringList before = programWindows();
  ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
  QString dialog;
  ASSERT_TRUE(waitFor([&] {
    const QStringList added = newWindows(before);
    if (!added.isEmpty()) dialog = added.front();
    return !dialog.isEmpty();
  })) << "no save dialog";
  auto box = settledGeometry(dialog);
  ASSERT_TRUE(xdotool({"type", "--delay", "20", QString::fromStdString(dir_.file("saved"))}));
  // The file type list is the bottom row's box; its second entry is M3U.
  ASSERT_TRUE(xdotool({"mousemove", "--window", dialog, QString::number(box["WIDTH"] / 2),
                       QString::number(box["HEIGHT"] - 22), "click", "1"}));
  QThread::msleep(400);
  ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
  QThread::msleep(400);
  ASSERT_TRUE(xdotool({"key", "Return"}));
  EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(dir_.file("saved.m3u8")); })) << "no saved.m3u8 was written";
  EXPECT_FALSE(std::filesystem::exists(dir_.file("saved.ppl")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("saved.m3u8.ppl")));
}

// A track larger than the Expand to RAM limit is said to be so, and plays
// streamed from the file.
TEST_F(DesktopTest, ATrackOverTheRamLimitPlaysStreamed) {
  writeText(configFolder() + "/config.ini", "[Config]\nDevice=Quelda Virtual Driver\nRamMode=1\nExpandRamSize=1\n");
  const QString window = start({wave("a.wav")});  // 3.5 MB
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  const QStringList before = programWindows();
  ASSERT_TRUE(xdotool({"key", "space"}));
  EXPECT_TRUE(waitFor([&] { return !newWindows(before).isEmpty(); })) << "nothing said why it is not in RAM";
  EXPECT_TRUE(waitFor([&] { return !windows(QStringLiteral("^a\\.wav .+ Quelda$")).isEmpty(); }))
      << "the track did not play streamed";
}

// Files handed to a maximized window leave it maximized, and the first of
// them is scrolled to the top of the list.
TEST_F(DesktopTest, FilesHandedToTheWindowKeepItMaximizedAndComeIntoView) {
  QStringList first;
  QStringList added;
  for (int i = 0; i < 60; ++i) {
    first.append(wave("a" + std::to_string(100 + i) + ".wav", 1));
    added.append(wave("b" + std::to_string(100 + i) + ".wav", 1));
  }
  const QString window = start(first);
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  // A double-click on the title bar, just above the client area, maximizes it.
  const QString info = tool("xwininfo", {"-id", window}).output;
  const auto absolute = [&](const char* axis) {
    const QString key = QStringLiteral("Absolute upper-left %1:").arg(QLatin1String(axis));
    const auto at = info.indexOf(key);
    return at < 0 ? -1 : info.mid(at + key.size()).section('\n', 0, 0).trimmed().toInt();
  };
  ASSERT_GE(absolute("Y"), 10) << info.toStdString();
  ASSERT_TRUE(xdotool({"mousemove", QString::number(absolute("X") + 200), QString::number(absolute("Y") - 8), "click",
                       "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(waitFor([&] { return maximized(window); })) << "the window manager did not maximize it";
  settledGeometry(window);

  ASSERT_TRUE(handOver(added));
  ASSERT_TRUE(waitFor([&] {
    QFile kept(QString::fromStdString(configFolder() + "/last.ppl"));
    return kept.open(QIODevice::ReadOnly) && kept.readAll().contains("b159.wav");
  })) << "the files were not added";
  EXPECT_TRUE(maximized(window)) << "handing files over un-maximized the window";
  settledGeometry(window);
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, "300", QString::number(kFirstRowY), "click", "--repeat", "2",
                       "--delay", "80", "1"}));
  EXPECT_TRUE(waitFor([&] { return !windows(QStringLiteral("^b100\\.wav .+ Quelda$")).isEmpty(); }))
      << "the first added row is not at the top of the list";
}

// A larger scale shrinks a saved window that no longer fits: all of it stays
// on the screen.
class WideDesktopTest : public DesktopTest {
 protected:
  WideDesktopTest() { screen_ = QStringLiteral("1600x1000x24"); }
};

TEST_F(WideDesktopTest, SavedGeometryFitsTheScreenAtALargerScale) {
  QString window = start({});
  ASSERT_FALSE(window.isEmpty()) << "the window did not appear";
  ASSERT_TRUE(xdotool({"windowsize", "--sync", window, "1102", "781"}));
  settledGeometry(window);
  ASSERT_TRUE(closeAndWait(window)) << "the window did not close";

  extraEnv_.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
  window = start({});
  ASSERT_FALSE(window.isEmpty()) << "the window did not come back";
  auto shown = geometry(window);
  EXPECT_GE(shown["X"], 0);
  EXPECT_GE(shown["Y"], 0);
  EXPECT_LE(shown["X"] + shown["WIDTH"], 1600) << shown["WIDTH"];
  EXPECT_LE(shown["Y"] + shown["HEIGHT"], 1000) << shown["HEIGHT"];
  // Still as large as the screen allows at that scale, not the smallest size.
  EXPECT_GT(shown["HEIGHT"], 900);
  ASSERT_TRUE(closeAndWait(window));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
