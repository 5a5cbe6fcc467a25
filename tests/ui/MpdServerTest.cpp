// SPDX-License-Identifier: GPL-3.0-or-later
// The window as an MPD protocol server, driven by the real mpc client.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <fstream>
#include <memory>

#include "WindowHarness.h"
#include "logic/PlayState.h"
#include "ui/MpdHost.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/dialogs/PreferencesDlg.h"

namespace {

using uitest::WindowHarness;

std::string configPath(const WindowHarness& h) {
  return h.dir().file("config") + "/Orvane Corporation/Quelda/config.ini";
}

void appendServer(const WindowHarness& h, const std::string& lines) {
  std::ofstream(configPath(h), std::ios::app) << "\n[Server]\n" << lines;
}

// Ticks the Preferences checkbox as a user would and presses OK.
void setServing(WindowHarness& h, bool on) {
  h.window().onCommand(CVeltoDlg::IdPreferences);
  ASSERT_TRUE(h.window().preferences()->isVisible());
  h.window().preferences()->serveCheck()->setChecked(on);
  h.window().preferences()->okButton()->click();
  // The dialog's answer is a posted event: the window has taken it once this returns.
  QCoreApplication::sendPostedEvents(&h.window());
  ASSERT_FALSE(h.window().preferences()->isVisible());
}

// mpc runs while the event loop turns: the window answers it on this thread.
std::unique_ptr<QProcess> startMpc(int port, const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  p->setProcessChannelMode(QProcess::MergedChannels);
  p->start(QStringLiteral("mpc"), QStringList{QStringLiteral("-p"), QString::number(port)} + args);
  return p;
}

QString mpc(int port, const QStringList& args) {
  auto p = startMpc(port, args);
  if (!WindowHarness::waitFor([&] { return p->state() == QProcess::NotRunning; }, 20000))
    return QStringLiteral("timeout");
  const QString out = QString::fromUtf8(p->readAll());
  return p->exitCode() == 0 ? out : QStringLiteral("failed: ") + out;
}

TEST(WindowMpdServer, ServesMpcAndWakesIdleClientsOnWindowActions) {
  WindowHarness h;
  const QString a = h.wave("a.wav", 3);
  const QString b = h.wave("b.wav", 3);
  const QString c = h.wave("c.wav", 1);
  appendServer(h, "Port=0\nSocket=\nMusicFolder=" + QFileInfo(a).absolutePath().toStdString() + "\n");
  CVeltoDlg& w = h.window();
  EXPECT_EQ(w.mpdHost(), nullptr) << "off by default";
  setServing(h, true);
  ASSERT_TRUE(w.mpdHost() != nullptr && w.mpdHost()->running()) << w.serverError().toStdString();
  const int port = w.mpdHost()->port();
  ASSERT_GT(port, 0);

  // A client's edits and transport show in the window.
  EXPECT_EQ(mpc(port, {"add", "a.wav"}), "");
  EXPECT_EQ(mpc(port, {"add", "b.wav"}), "");
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.list()->playlistModel()->entryCount() == 2; }));
  EXPECT_EQ(w.tracks()[1].path, b.toStdString());
  mpc(port, {"repeat", "on"});
  EXPECT_TRUE(WindowHarness::waitFor([&] { return w.repeatMode() == 1; }));
  mpc(port, {"play", "2"});
  ASSERT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Playing; }));
  EXPECT_EQ(w.playingTrack() != nullptr ? w.playingTrack()->path : std::string(), b.toStdString());
  EXPECT_TRUE(mpc(port, {"status"}).contains("[playing] #2/2"));

  // The window's own actions wake a client waiting in idle.
  struct Case {
    const char* subsystem;
    std::function<void()> action;
  };
  const std::vector<Case> cases = {
      {"playlist", [&] { w.addDroppedFiles({c}, 0); }},
      {"playlist",
       [&] {
         ASSERT_TRUE(WindowHarness::waitFor([&] { return w.tracks().size() == 3 && w.tracks()[2].parsed; }));
         w.list()->clearSelection();
         w.list()->setEntrySelected(1, true);
         w.onCommand(CVeltoDlg::IdRemoveFiles);
       }},
      {"player", [&] { w.onCommand(CVeltoDlg::IdPause); }},
      {"options", [&] { w.onCommand(CVeltoDlg::IdShuffle); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.subsystem);
    auto idle = startMpc(port, {"idle", k.subsystem});
    ASSERT_TRUE(WindowHarness::waitFor([&] { return w.mpdHost()->connections() == 1; }));
    k.action();
    ASSERT_TRUE(WindowHarness::waitFor([&] { return idle->state() == QProcess::NotRunning; }));
    EXPECT_EQ(QString::fromUtf8(idle->readAll()).trimmed(), k.subsystem);
    ASSERT_TRUE(WindowHarness::waitFor([&] { return w.mpdHost()->connections() == 0; }));
  }
  // The client sees the list as the window left it.
  EXPECT_EQ(mpc(port, {"-f", "%file%", "playlist"}), "c.wav\nb.wav\n");

  // Switched off, the server lets its clients go.
  QTcpSocket client;
  client.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  ASSERT_TRUE(WindowHarness::waitFor([&] { return client.bytesAvailable() > 0; }));
  EXPECT_TRUE(client.readAll().startsWith("OK MPD "));
  setServing(h, false);
  EXPECT_FALSE(w.mpdHost()->running());
  EXPECT_TRUE(WindowHarness::waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(mpc(port, {"status"}).startsWith("failed"));
}

TEST(WindowMpdServer, PortInUseIsShownAndTheWindowGoesOn) {
  WindowHarness h;
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  appendServer(h, "Port=" + std::to_string(holder.serverPort()) + "\nSocket=\n");
  setServing(h, true);
  CVeltoDlg& w = h.window();
  ASSERT_NE(w.mpdHost(), nullptr);
  EXPECT_FALSE(w.mpdHost()->running());
  EXPECT_TRUE(w.serverError().contains(QStringLiteral("port %1 is in use").arg(holder.serverPort())))
      << w.serverError().toStdString();
  // The message is up, and the window still plays.
  EXPECT_TRUE(WindowHarness::waitFor([&] { return QApplication::activeModalWidget() != nullptr; }));
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
  w.addDroppedFiles({h.wave("a.wav", 2)}, -1);
  w.onCommand(CVeltoDlg::IdPlay);
  EXPECT_TRUE(WindowHarness::waitFor([&] { return w.shownState() == PlayState::Playing; }));
  // Once the port is free, ticking the box again serves.
  holder.close();
  setServing(h, true);
  EXPECT_TRUE(w.mpdHost()->running()) << w.serverError().toStdString();
}

}  // namespace
