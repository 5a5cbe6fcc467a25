// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "platform/config/ConfigPaths.h"
#include "ui/InstanceServer.h"

namespace {

using ui::InstanceServer;

// sendToRunning blocks on the socket, and the server answers from this
// thread's event loop: the client goes on a thread of its own.
bool sendWhileServing(const InstanceServer& client, const QStringList& paths) {
  // The client captures `client` and `paths` by reference; get() below waits for the thread to
  // finish, so both outlive it.
  std::future<bool> sent = std::async(std::launch::async, [&] { return client.sendToRunning(paths, 5000); });
  QElapsedTimer waited;
  waited.start();
  // Polls every 5 ms while pumping this thread's events, so the server can accept the connection
  // and answer; after 10 s it stops pumping and get() waits for the client's own 5 s limit.
  while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && waited.elapsed() < 10000) {
    QCoreApplication::processEvents();
  }
  return sent.get();
}

TEST(InstanceServer, NameFollowsTheConfigFolderNotItsSpelling) {
  QTemporaryDir a;
  QTemporaryDir b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  // The name is a fixed prefix, the user id, then a part that depends on the folder.
  const QString nameA = InstanceServer::nameFor(a.path());
  EXPECT_TRUE(nameA.startsWith(QStringLiteral("QueldaWndClass-%1-").arg(::getuid()))) << nameA.toStdString();
  EXPECT_EQ(InstanceServer::nameFor(a.path() + "/"), nameA);
  // A trailing slash or a "sub/.." step gives the same name as the plain path.
  EXPECT_EQ(InstanceServer::nameFor(a.path() + "/sub/.."), nameA);
  // A symbolic link to `a` named inside `b` gives `a`'s name, so the link's target decides, while
  // `b` itself differs.
  ASSERT_TRUE(QFile::link(a.path(), b.path() + "/link"));
  EXPECT_EQ(InstanceServer::nameFor(b.path() + "/link"), nameA);
  EXPECT_NE(InstanceServer::nameFor(b.path()), nameA);

  // The window takes the folder its settings come from.
  platform::setUserConfigFolder(a.path().toStdString() + "/");
  EXPECT_EQ(InstanceServer::defaultName(), nameA);
  platform::setUserConfigFolder({});
}

TEST(InstanceServer, DifferentConfigFoldersListenSideBySide) {
  QTemporaryDir a;
  QTemporaryDir b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  InstanceServer first(InstanceServer::nameFor(a.path()));
  InstanceServer second(InstanceServer::nameFor(b.path()));
  ASSERT_TRUE(first.listen());
  ASSERT_TRUE(second.listen());

  QSignalSpy toFirst(&first, &InstanceServer::activated);
  QSignalSpy toSecond(&second, &InstanceServer::activated);
  // This third object for `b` never listens; like a later start, it only sends.
  const InstanceServer laterStartOfB(InstanceServer::nameFor(b.path()));
  ASSERT_TRUE(sendWhileServing(laterStartOfB, {QStringLiteral("/music/b.flac")}));
  ASSERT_EQ(toSecond.count(), 1);
  EXPECT_EQ(toSecond.at(0).at(0).toStringList(), QStringList{QStringLiteral("/music/b.flac")});
  EXPECT_EQ(toFirst.count(), 0);
}

TEST(InstanceServer, SameConfigFolderFindsTheRunningWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  InstanceServer running(InstanceServer::nameFor(dir.path()));
  ASSERT_TRUE(running.listen());
  QSignalSpy activated(&running, &InstanceServer::activated);

  InstanceServer later(InstanceServer::nameFor(dir.path() + "/"));
  const QStringList paths{QStringLiteral("/music/one.wav"), QStringLiteral("/music/two ü.dsf")};
  ASSERT_TRUE(sendWhileServing(later, paths));
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toStringList(), paths);
  // The name is taken while the first one runs.
  EXPECT_FALSE(later.listen());
}

TEST(InstanceServer, NothingRunningMeansNoHandOver) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const InstanceServer alone(InstanceServer::nameFor(dir.path()));
  // No server listens under this folder's name, so the paths cannot be handed over and the call
  // returns false.
  EXPECT_FALSE(alone.sendToRunning({QStringLiteral("/music/a.wav")}, 500));
}

// A later start with no display: files and commands still reach the running
// window (here its socket end), and the toolkit is never started.
TEST(InstanceServer, AStartWithoutADisplayHandsFilesAndCommandsOver) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The folder the child process derives from XDG_CONFIG_HOME set below; the server listens under
  // that folder's name so that the child finds it.
  const QString folder = home.path() + QStringLiteral("/Orvane Corporation/Quelda");
  InstanceServer running(InstanceServer::nameFor(folder));
  ASSERT_TRUE(running.listen());
  QSignalSpy activated(&running, &InstanceServer::activated);
  QSignalSpy commanded(&running, &InstanceServer::commanded);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without these variables the child process has no display to open.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  QProcess later;
  later.setProcessEnvironment(env);
  later.setWorkingDirectory(home.path());
  // "--next" becomes the command "Next"; "a.wav" and "--help" after "--" are treated as files and
  // made absolute against the working directory.
  later.start(QString::fromLocal8Bit(qgetenv("QUELDA_BIN_DIR")) + QStringLiteral("/quelda"),
              {QStringLiteral("--next"), QStringLiteral("a.wav"), QStringLiteral("--"), QStringLiteral("--help")});
  ASSERT_TRUE(later.waitForStarted());
  QElapsedTimer waited;
  waited.start();
  // Events are pumped while the child runs so the server can receive both messages; the wait gives
  // up after 10 s.
  while (later.state() != QProcess::NotRunning && waited.elapsed() < 10000) {
    QCoreApplication::processEvents();
    later.waitForFinished(5);
  }
  ASSERT_EQ(later.state(), QProcess::NotRunning);
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  // On failure the child's standard error is printed with the exit code.
  EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toStringList(),
            QStringList({home.path() + QStringLiteral("/a.wav"), home.path() + QStringLiteral("/--help")}));
  ASSERT_EQ(commanded.count(), 1);
  EXPECT_EQ(commanded.at(0).at(0).toStringList(), QStringList{QStringLiteral("Next")});
}

}  // namespace
