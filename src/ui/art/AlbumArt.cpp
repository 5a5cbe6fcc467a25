// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/art/AlbumArt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "plugins/common/art/CoverFile.h"

namespace ui {
namespace {

QString extensionOf(const art::Picture& picture, const QByteArray& bytes) {
  if (picture.mimeType == "image/png" || bytes.startsWith("\x89PNG")) return QStringLiteral("png");
  return QStringLiteral("jpg");
}

}  // namespace

AlbumArt::AlbumArt(QString cacheFolder, QObject* parent) : QObject(parent), cacheFolder_(std::move(cacheFolder)) {
  if (cacheFolder_.isEmpty()) {
    cacheFolder_ = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                   QStringLiteral("/Orvane Corporation/Quelda/art");
  }
  // One worker: requests are served in order and the newest one wins.
  pool_.setMaxThreadCount(1);
}

AlbumArt::~AlbumArt() {
  pool_.clear();
  pool_.waitForDone();
}

void AlbumArt::request(const QString& audioPath) {
  if (audioPath == path_ && generation_ != 0) return;
  path_ = audioPath;
  const std::uint64_t generation = ++generation_;
  if (audioPath.isEmpty()) {
    deliver(generation, {});
    return;
  }
  pool_.clear();  // requests not started yet are stale already
  const QString folder = cacheFolder_;
  pool_.start([this, generation, audioPath, folder] {
    Result result = load(audioPath, folder);
    // The destructor waits for the pool, so `this` outlives this call.
    QMetaObject::invokeMethod(
        this, [this, generation, result] { deliver(generation, result); }, Qt::QueuedConnection);
  });
}

void AlbumArt::waitForIdle() { pool_.waitForDone(); }

AlbumArt::Result AlbumArt::load(const QString& audioPath, const QString& cacheFolder) {
  const art::Picture picture = art::readPictureFor(audioPath.toStdString());
  if (picture.empty()) return {};
  const QByteArray bytes(reinterpret_cast<const char*>(picture.data.data()),
                         static_cast<qsizetype>(picture.data.size()));
  Result result;
  if (!result.image.loadFromData(bytes)) return {};
  if (result.image.width() > kMaxSide || result.image.height() > kMaxSide) {
    result.image = result.image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // Named by content: a remote controller that caches by URL never shows
  // another track's picture, and the same cover is written once.
  const QString name =
      QStringLiteral("cover-%1.%2")
          .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)),
               extensionOf(picture, bytes));
  QDir dir(cacheFolder);
  if (!dir.mkpath(QStringLiteral("."))) return result;
  const QString file = dir.filePath(name);
  if (!QFileInfo::exists(file)) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return result;
  }
  // Only the playing track's picture is kept.
  for (const QString& old : dir.entryList({QStringLiteral("cover-*")}, QDir::Files)) {
    if (old != name) dir.remove(old);
  }
  result.file = file;
  return result;
}

void AlbumArt::deliver(std::uint64_t generation, const Result& result) {
  if (generation != generation_) return;
  image_ = result.image;
  url_ = result.file.isEmpty() ? QString() : QUrl::fromLocalFile(result.file).toString(QUrl::FullyEncoded);
  emit changed();
}

}  // namespace ui
