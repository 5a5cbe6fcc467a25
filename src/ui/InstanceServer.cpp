// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/InstanceServer.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <memory>

#include "platform/config/ConfigPaths.h"

namespace ui {

namespace {
// One path per line, UTF-8, then an empty line: a message is complete only
// when the blank line arrived, so a half-sent list is never acted on.
QByteArray encode(const QStringList& paths) {
  QByteArray out;
  for (const QString& path : paths) out += path.toUtf8() + '\n';
  out += '\n';
  return out;
}
}  // namespace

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
  socket.write(encode(paths));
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
      QStringList paths;
      for (const QByteArray& line : buffer->split('\n')) {
        if (!line.isEmpty()) paths.append(QString::fromUtf8(line));
      }
      buffer->clear();
      socket->write("ok\n");
      socket->flush();
      emit activated(paths);
    });
  }
}

}  // namespace ui
