// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/DropTarget.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace ui {

const QStringList& DropTarget::acceptedExtensions() {
  static const QStringList list = {QStringLiteral(".wav"),  QStringLiteral(".mp3"), QStringLiteral(".aif"),
                                   QStringLiteral(".aiff"), QStringLiteral(".m4a"), QStringLiteral(".flac"),
                                   QStringLiteral(".dsf"),  QStringLiteral(".dff"), QStringLiteral(".ppl"),
                                   QStringLiteral(".cue")};
  return list;
}

bool DropTarget::isAcceptable(const QString& path) {
  if (path.isEmpty() || path.size() > kMaxPath) return false;
  const QFileInfo info(path);
  if (info.isDir()) return false;
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  return acceptedExtensions().contains(path.mid(dot).toLower());
}

QStringList DropTarget::localPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

bool DropTarget::hasAcceptable(const QMimeData* data) {
  for (const QString& path : localPaths(data)) {
    if (isAcceptable(path)) return true;
  }
  return false;
}

}  // namespace ui
