// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace ui {

// Keeps the program to one window per user and configuration folder. The
// first start listens on a local socket; a later start hands its files over
// and ends. Starts with another configuration folder (a test suite's private
// one, say) keep to themselves.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // "QueldaWndClass-<uid>-<hash of the folder's absolute path>", in the
  // abstract namespace: no socket file is left behind by a crash.
  static QString nameFor(const QString& configFolder);
  // The name for the configuration folder in use.
  static QString defaultName();

  explicit InstanceServer(QString name, QObject* parent = nullptr);

  // True when a running instance took the paths (absolute already).
  bool sendToRunning(const QStringList& paths, int timeoutMs = 2000) const;
  bool listen();

 signals:
  // A later start asked to be shown, with these files to add.
  void activated(const QStringList& paths);
  // A later start gave player commands ("Play", "Next" ...), without files.
  void commanded(const QStringList& commands);

 private:
  void accept();

  QString name_;
  QLocalServer server_;
};

}  // namespace ui
