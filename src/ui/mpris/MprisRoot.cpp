// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mpris/MprisRoot.h"

#include <QMetaObject>
#include <QWidget>

#include "ui/BringForward.h"
#include "ui/mpris/MprisHost.h"
#include "ui/mpris/MprisService.h"

namespace mpris {

// The adaptor is a child of the service, so registering the service with ExportAdaptors puts
// Identity, Raise, Quit and the rest on the bus, and the adaptor is deleted together with the
// service.
MprisRoot::MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRoot::identity() const { return QStringLiteral("Quelda"); }

QString MprisRoot::desktopEntry() const { return QStringLiteral("quelda"); }

QStringList MprisRoot::supportedUriSchemes() const { return {QStringLiteral("file")}; }

// The same list as the desktop file's MimeType.
QStringList MprisRoot::supportedMimeTypes() const {
  return {QStringLiteral("audio/x-wav"),
          QStringLiteral("audio/wav"),
          QStringLiteral("audio/vnd.wave"),
          QStringLiteral("audio/x-aiff"),
          QStringLiteral("audio/aiff"),
          QStringLiteral("audio/x-aifc"),
          QStringLiteral("audio/mpeg"),
          QStringLiteral("audio/mp4"),
          QStringLiteral("audio/x-m4a"),
          QStringLiteral("audio/flac"),
          QStringLiteral("audio/x-flac"),
          QStringLiteral("audio/x-dsf"),
          QStringLiteral("audio/x-dff"),
          QStringLiteral("audio/aac"),
          QStringLiteral("audio/ogg"),
          QStringLiteral("audio/x-vorbis+ogg"),
          QStringLiteral("audio/x-opus+ogg"),
          QStringLiteral("audio/x-wavpack"),
          QStringLiteral("audio/x-ape"),
          QStringLiteral("audio/x-tta"),
          QStringLiteral("audio/x-musepack"),
          QStringLiteral("audio/x-ms-wma"),
          QStringLiteral("application/x-quelda-playlist"),
          QStringLiteral("audio/x-mpegurl"),
          QStringLiteral("audio/mpegurl"),
          QStringLiteral("application/vnd.apple.mpegurl"),
          QStringLiteral("application/x-cue")};
}

void MprisRoot::Raise() {
  // The window is looked up at call time through the host, and the lambda copies only that
  // pointer, so nothing of the adaptor is touched when the lambda runs.
  QWidget* window = service_->host()->hostWindow();
  // The call is queued with the window as context. Raise returns to the caller first, the window
  // comes forward on its own event loop, and Qt drops the call if the window is gone by then.
  QMetaObject::invokeMethod(
      window, [window] { ui::bringForward(window); }, Qt::QueuedConnection);
}

// Closes the window without a question; settings and the last playlist are kept.
void MprisRoot::Quit() {
  MprisHost* host = service_->host();
  // Exit is queued the same way, so the D-Bus reply to Quit can go out before the window, and with
  // it the service that is its child, is torn down.
  QMetaObject::invokeMethod(
      host->hostWindow(), [host] { host->runCommand(MprisHost::RemoteCommand::Exit); }, Qt::QueuedConnection);
}

}  // namespace mpris
