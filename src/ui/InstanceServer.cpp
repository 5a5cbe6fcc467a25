// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/InstanceServer.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <memory>

#include "platform/config/ConfigPaths.h"
#include "ui/InstanceClient.h"

namespace ui {

QString InstanceServer::nameFor(const QString& configFolder) {
  // The same folder reached by another spelling or through a link still
  // meets its running window.
  const QFileInfo info(configFolder);
  QString path = info.canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("QueldaWndClass-%1-%2").arg(static_cast<qulonglong>(::getuid())).arg(QString::fromLatin1(hash));
}

QString InstanceServer::defaultName() { return nameFor(QString::fromStdString(platform::userConfigFolder())); }

InstanceServer::InstanceServer(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
  connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::sendToRunning(const QStringList& paths, int timeoutMs) const {
  QLocalSocket socket;
  socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
  socket.connectToServer(name_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  HandOver message;
  for (const QString& path : paths) message.paths.push_back(path.toStdString());
  socket.write(QByteArray::fromStdString(encodeHandOver(message)));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The answer tells the message was taken in full.
  if (!socket.waitForReadyRead(timeoutMs)) return false;
  return socket.readAll().startsWith("ok");
}

bool InstanceServer::listen() {
  if (server_.listen(name_)) return true;
  // Nobody answered on the name; in the abstract namespace a dead owner
  // releases it, but a socket-file fallback may have left one behind.
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void InstanceServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer lives in the connection, which dies with the socket.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      *buffer += socket->readAll();
      if (!buffer->endsWith("\n\n") && *buffer != "\n") return;
      // A message is complete only when its blank line arrived, so a
      // half-sent list is never acted on. Paths are absolute; anything else
      // that is not a command is passed over.
      QStringList paths;
      QStringList commands;
      for (const QByteArray& line : buffer->split('\n')) {
        if (line.startsWith('/')) {
          paths.append(QString::fromUtf8(line));
        } else if (line.startsWith("command ")) {
          commands.append(QString::fromUtf8(line.mid(8)));
        }
      }
      buffer->clear();
      socket->write("ok\n");
      socket->flush();
      if (!paths.isEmpty() || commands.isEmpty()) emit activated(paths);
      if (!commands.isEmpty()) emit commanded(commands);
    });
  }
}

}  // namespace ui
