// SPDX-License-Identifier: GPL-3.0-or-later
// The top panel at the widths a window can have, and the art it shows.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QUrl>
#include <set>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/id3/Id3Writer.h"
#include "ui/TopPanelLayout.h"
#include "ui/art/AlbumArt.h"
#include "ui/art/ArtView.h"

namespace {

TEST(TopPanelLayout, EveryWidthKeepsControlsApartAndInside) {
  for (const int width : {640, 700, 800, 1021, 1022, 1366, 1920}) {
    SCOPED_TRACE(width);
    const ui::TopPanelLayout l = ui::TopPanelLayout::forWidth(width);
    std::vector<QRect> parts = {l.previous, l.stop,  l.play,   l.next,   l.repeat,  l.shuffle,
                                l.art,      l.title, l.artist, l.slider, l.elapsed, l.total};
    if (l.showLogo) parts.push_back(l.logo);
    const QRect panel(0, 0, width, ui::TopPanelLayout::kHeight);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_TRUE(panel.contains(parts[i])) << "part " << i << " leaves the panel";
      // The four round buttons overlap their neighbours' square corners by design; the rest may not touch.
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        if (i < 6 && j < 6) continue;
        EXPECT_FALSE(parts[i].intersects(parts[j])) << "parts " << i << " and " << j;
      }
    }
    // The art stands right beside the track texts, and they keep a readable width.
    EXPECT_LT(l.art.right(), l.title.left());
    EXPECT_LE(l.title.left() - l.art.right(), 16);
    EXPECT_GE(l.title.width(), 180);
    EXPECT_EQ(l.art.width(), l.art.height());
    EXPECT_EQ(l.title.right(), width - 6);
  }
  // The logo only where the texts keep room for it.
  EXPECT_FALSE(ui::TopPanelLayout::forWidth(800).showLogo);
  EXPECT_TRUE(ui::TopPanelLayout::forWidth(1366).showLogo);
  EXPECT_GE(ui::TopPanelLayout::forWidth(1366).title.width(), 360);
}

using Bytes = std::vector<std::uint8_t>;

Bytes pngOf(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(out.begin(), out.end());
}

// A DSF file whose ID3 tag holds the picture.
std::string dsfWith(const fixtures::TempDir& dir, const std::string& name, const Bytes& png) {
  namespace id3 = fixtures::id3;
  Bytes body = {0};
  for (const char c : std::string("image/png")) body.push_back(static_cast<std::uint8_t>(c));
  body.insert(body.end(), {0, 3, 0});
  body.insert(body.end(), png.begin(), png.end());
  const std::string path = dir.file(name);
  fixtures::writeFile(path, fixtures::dsd::dsf({.id3 = id3::tag(3, {{"APIC", body}})}).file);
  return path;
}

void settle(ui::AlbumArt& art) {
  art.waitForIdle();
  QCoreApplication::processEvents();
}

TEST(AlbumArt, DecodesOffThreadAndCachesTheBytesForRemoteControl) {
  fixtures::TempDir dir;
  QTemporaryDir cache;
  ui::AlbumArt art(cache.path() + QStringLiteral("/art"));
  int changes = 0;
  QObject::connect(&art, &ui::AlbumArt::changed, [&] { ++changes; });

  const Bytes small = pngOf(40, 30, Qt::red);
  const std::string a = dsfWith(dir, "a.dsf", small);
  art.request(QString::fromStdString(a));
  EXPECT_TRUE(art.image().isNull()) << "decoded on the calling thread";
  settle(art);
  ASSERT_EQ(art.image().size(), QSize(40, 30));
  EXPECT_EQ(changes, 1);
  const QString file = QUrl(art.url()).toLocalFile();
  EXPECT_TRUE(file.startsWith(cache.path())) << art.url().toStdString();
  QFile cached(file);
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  const QByteArray bytes = cached.readAll();
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), small);
  EXPECT_TRUE(file.endsWith(QStringLiteral(".png")));

  // A large picture is scaled down, with its aspect; the old cache file goes.
  const std::string b = dsfWith(dir, "b.dsf", pngOf(2400, 1200, Qt::blue));
  art.request(QString::fromStdString(b));
  settle(art);
  EXPECT_EQ(art.image().size(), QSize(ui::AlbumArt::kMaxSide, ui::AlbumArt::kMaxSide / 2));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(QDir(cache.path() + QStringLiteral("/art")).entryList(QDir::Files).size(), 1);

  // A track without a picture clears it, and so does stopping.
  fixtures::writeFile(dir.file("none.dsf"), fixtures::dsd::dsf({}).file);
  art.request(QString::fromStdString(dir.file("none.dsf")));
  settle(art);
  EXPECT_TRUE(art.image().isNull());
  EXPECT_TRUE(art.url().isEmpty());
  art.request(QString::fromStdString(a));
  settle(art);
  art.request({});
  EXPECT_TRUE(art.image().isNull());
  EXPECT_TRUE(art.url().isEmpty());
}

TEST(AlbumArt, OnlyTheNewestRequestIsShown) {
  fixtures::TempDir dir;
  QTemporaryDir cache;
  ui::AlbumArt art(cache.path());
  const std::string big = dsfWith(dir, "big.dsf", pngOf(3000, 3000, Qt::green));
  const std::string small = dsfWith(dir, "small.dsf", pngOf(20, 20, Qt::yellow));
  int changes = 0;
  QObject::connect(&art, &ui::AlbumArt::changed, [&] { ++changes; });
  // Track changes faster than the worker: the big one's result arrives after
  // the request for the small one and must not be shown.
  art.request(QString::fromStdString(big));
  art.request(QString::fromStdString(small));
  settle(art);
  EXPECT_EQ(art.image().size(), QSize(20, 20));
  EXPECT_EQ(changes, 1);
}

// Every track change without a picture repaints the empty frame with the
// program's mark. Each repaint once left a scaled copy of the mark behind in
// Qt's pixmap cache, about 14 KB a track in the window.
TEST(ArtView, RepaintingTheEmptyFrameKeepsNoCopies) {
  ui::ArtView view;
  view.resize(96, 96);
  const QImage shown = view.grab().toImage();
  // The mark is painted, not only the frame's two colours.
  std::set<QRgb> colours;
  for (int y = 24; y < 72; ++y) {
    for (int x = 24; x < 72; ++x) colours.insert(shown.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 4u);
  const std::size_t before = mallinfo2().uordblks;
  if (before == 0) GTEST_SKIP() << "the allocator in use does not report its use (a sanitizer's)";
  for (int i = 0; i < 300; ++i) {
    view.setImage(QImage());
    (void)view.grab();
  }
  const std::size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + 256 * 1024) << "grew by " << (after - before) << " bytes over 300 repaints";
}

}  // namespace
