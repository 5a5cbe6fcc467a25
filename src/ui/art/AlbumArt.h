// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>

namespace ui {

// Finds, decodes and caches the picture of the playing track on a worker
// thread, so a large embedded picture never holds up the window. Each
// request supersedes the ones before it; only the newest one's result is
// shown. The picture's bytes are also written to a file in the user's cache
// folder, whose URL remote controllers are given.
class AlbumArt : public QObject {
  Q_OBJECT
 public:
  // cacheFolder empty: "Orvane Corporation/Quelda/art" in the XDG cache home.
  explicit AlbumArt(QString cacheFolder = {}, QObject* parent = nullptr);
  ~AlbumArt() override;

  // The track that now plays; an empty path clears the art.
  void request(const QString& audioPath);
  const QImage& image() const { return image_; }
  // file:// URL of the cached picture, empty when there is none.
  QString url() const { return url_; }
  QString cacheFolder() const { return cacheFolder_; }
  // For tests: waits until the worker has nothing left to do.
  void waitForIdle();

  // Largest side of a decoded picture: plenty for the panel at 300 %.
  static constexpr int kMaxSide = 600;

 signals:
  void changed();

 private:
  struct Result {
    QImage image;
    QString file;
  };
  static Result load(const QString& audioPath, const QString& cacheFolder);
  void deliver(std::uint64_t generation, const Result& result);

  QString cacheFolder_;
  QString path_;
  QImage image_;
  QString url_;
  std::uint64_t generation_ = 0;
  QThreadPool pool_;
};

}  // namespace ui
