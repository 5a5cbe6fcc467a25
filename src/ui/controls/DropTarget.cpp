// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/DropTarget.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "logic/PlaylistPaths.h"

namespace ui {

bool DropTarget::isAcceptable(const QString& path) {
  // Paths longer than kMaxPath (259 UTF-16 units) are refused before the file system is touched.
  if (path.isEmpty() || path.size() > kMaxPath) return false;
  // Any existing folder passes, whatever its name.
  if (QFileInfo(path).isDir()) return true;
  // The logic's own rules, so a drop takes exactly what adding takes.
  const std::string name = path.toStdString();
  return playlistpaths::isAudioPath(name) || playlistpaths::isPlaylistPath(name) || playlistpaths::isCuePath(name);
}

QStringList DropTarget::localPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // URLs that are not local files are skipped, so the list can be shorter than urls().
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

bool DropTarget::hasAcceptable(const QMimeData* data) {
  // Stops at the first acceptable path, so a single playable file among unsupported ones is enough
  // to accept the drag.
  for (const QString& path : localPaths(data)) {
    if (isAcceptable(path)) return true;
  }
  return false;
}

}  // namespace ui
