// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's images. Run once after a change and commit the PNGs:
//   QT_QPA_PLATFORM=offscreen quelda-draw-images src/ui/resources/png packaging/icons
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// One accent colour is shared by the lit button rings, the playing icon, the progress bar, the
// thumb ring, the logo and the app icon, so changing it retints all of them together.
const QColor kAccent(36, 196, 204);
const QColor kGlyphOn(245, 245, 245);
const QColor kGlyphOff(120, 120, 120);
// Glyph coordinates are laid out for a 180 px face. button() scales by kButton / 180, so changing
// this value resizes the faces and the glyphs alike.
constexpr int kButton = 180;

QImage canvas(int w, int h) {
  // The image is premultiplied ARGB filled with transparent, so only what is painted shows when
  // the PNG is drawn over another surface.
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A round button face: dark disc, a ring that glows in the accent colour when
// lit, and the glyph drawn by `glyph` in a 100 x 100 box centred on the disc.
QImage button(bool lit, const std::function<void(QPainter&, const QColor&)>& glyph, double glyphScale = 1.0) {
  QImage image = canvas(kButton, kButton);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(kButton / 2.0, kButton / 2.0);
  // At 180 px the disc radius is 64.8 and the ring pen is 4.5 wide, so the ring's outer edge stays
  // well inside the image.
  const double r = kButton * 0.36;
  QRadialGradient face(c, r);
  face.setColorAt(0.0, QColor(58, 58, 58));
  face.setColorAt(1.0, QColor(34, 34, 34));
  p.setBrush(face);
  p.setPen(QPen(lit ? kAccent : QColor(80, 80, 80), kButton * 0.025));
  p.drawEllipse(c, r, r);
  p.translate(c);
  // The origin moves to the disc centre, so each glyph draws around (0, 0). A glyphScale of 1.3
  // enlarges the shuffle and repeat glyphs.
  p.scale(kButton / 180.0 * glyphScale, kButton / 180.0 * glyphScale);
  glyph(p, lit ? kGlyphOn : kGlyphOff);
  return image;
}

void playGlyph(QPainter& p, const QColor& col) {
  QPainterPath path;
  // The triangle spans x from -12 to 28, so its centroid sits near x = 1.3 and it looks centred.
  // The round pen softens the corners.
  path.moveTo(-12, -24);
  path.lineTo(28, 0);
  path.lineTo(-12, 24);
  path.closeSubpath();
  p.setPen(QPen(col, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(col);
  p.drawPath(path);
}

void pauseGlyph(QPainter& p, const QColor& col) {
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  p.drawRoundedRect(QRectF(-20, -24, 13, 48), 3, 3);
  p.drawRoundedRect(QRectF(7, -24, 13, 48), 3, 3);
}

void stopGlyph(QPainter& p, const QColor& col) {
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  p.drawRoundedRect(QRectF(-20, -20, 40, 40), 4, 4);
}

void skipGlyph(QPainter& p, const QColor& col, bool forward) {
  // Mirroring about the y axis turns the forward shape into rewind. The painter is discarded once
  // the image is finished, so the flip does not reach any other image.
  if (!forward) p.scale(-1, 1);
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  // Each triangle is 24 wide. The first ends where the second starts, at -4, and the second ends
  // at 20, just before the bar that runs from 21 to 27.
  for (double x : {-28.0, -4.0}) {
    QPainterPath tri;
    tri.moveTo(x, -20);
    tri.lineTo(x + 24, 0);
    tri.lineTo(x, 20);
    tri.closeSubpath();
    p.drawPath(tri);
  }
  p.drawRect(QRectF(21, -20, 6, 40));
}

void arrowHead(QPainter& p, QPointF tip, double angleDeg, double size) {
  const double a = angleDeg * M_PI / 180.0;
  const QPointF dir(std::cos(a), std::sin(a));
  const QPointF normal(-dir.y(), dir.x());
  QPainterPath head;
  head.moveTo(tip);
  // The base corners lie size back along the direction and 0.6 × size to either side. A tip at
  // (32, 16) with angle 0 and size 12 gives (20, 23.2) and (20, 8.8).
  head.lineTo(tip - dir * size + normal * size * 0.6);
  head.lineTo(tip - dir * size - normal * size * 0.6);
  head.closeSubpath();
  p.drawPath(head);
}

void shuffleGlyph(QPainter& p, const QColor& col) {
  p.setPen(QPen(col, 5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath a;
  a.moveTo(-30, -16);
  // The two curves cross at the centre and stop at x = 22, leaving the arrowheads with tips at x =
  // 32 to finish them.
  a.cubicTo(-5, -16, 0, 16, 22, 16);
  QPainterPath b;
  b.moveTo(-30, 16);
  b.cubicTo(-5, 16, 0, -16, 22, -16);
  p.drawPath(a);
  p.drawPath(b);
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  arrowHead(p, QPointF(32, 16), 0, 12);
  arrowHead(p, QPointF(32, -16), 0, 12);
}

void repeatGlyph(QPainter& p, const QColor& col, bool one) {
  p.setPen(QPen(col, 5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath loop;
  loop.moveTo(-20, 18);
  loop.lineTo(-26, 18);
  // Starting at 270 degrees and sweeping -180 runs through 180, so the left end rounds outward.
  // The return path mirrors it, from 90 degrees through 0.
  loop.arcTo(QRectF(-36, -18, 20, 36), 270, -180);
  loop.lineTo(18, -18);
  p.drawPath(loop);
  QPainterPath back;
  back.moveTo(20, -18);
  back.lineTo(26, -18);
  back.arcTo(QRectF(16, -18, 20, 36), 90, -180);
  back.lineTo(-16, 18);
  p.drawPath(back);
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  arrowHead(p, QPointF(28, -18), 0, 11);
  arrowHead(p, QPointF(-28, 18), 180, 11);
  if (one) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(col);
    // The centred "1" inside the loop marks the repeat-one face.
    p.drawText(QRectF(-14, -14, 28, 28), Qt::AlignCenter, QStringLiteral("1"));
  }
}

QImage playingIcon() {
  QImage image = canvas(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  const double heights[] = {22, 40, 30, 48};
  for (int i = 0; i < 4; ++i) {
    const double h = heights[i];
    // Bars start at x = 9, 21.5, 34 and 46.5, are 8 wide and share a baseline at y = 56, so the
    // last bar ends at 54.5, inside the 64 px canvas.
    p.drawRoundedRect(QRectF(9 + i * 12.5, 56 - h, 8, h), 2, 2);
  }
  return image;
}

QImage thumb() {
  QImage image = canvas(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(28, 26), 30);
  g.setColorAt(0, QColor(255, 255, 255));
  g.setColorAt(1, QColor(200, 200, 200));
  p.setBrush(g);
  p.setPen(QPen(kAccent, 5));
  // Radius 26 plus half the 5 px pen reaches 28.5, inside the 32 px half-width.
  p.drawEllipse(QPointF(32, 32), 26, 26);
  return image;
}

QImage bar(const QColor& col) {
  QImage image = canvas(240, 12);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  // A corner radius of half the 12 px height makes both ends fully round.
  p.drawRoundedRect(QRectF(0, 0, 240, 12), 6, 6);
  return image;
}

void waveMark(QPainter& p, const QRectF& box, const QColor& col, double pen) {
  p.setPen(QPen(col, pen, Qt::SolidLine, Qt::RoundCap));
  const int bars = 7;
  const double amp[] = {0.3, 0.6, 0.9, 1.0, 0.75, 0.5, 0.25};
  const double step = box.width() / bars;
  for (int i = 0; i < bars; ++i) {
    const double x = box.left() + step * (i + 0.5);
    // Each line is centred in its slot, and its half height is height × amp / 2, so the 1.0 entry
    // spans the full box height.
    const double h = box.height() * amp[i] / 2;
    p.drawLine(QPointF(x, box.center().y() - h), QPointF(x, box.center().y() + h));
  }
}

QImage logo() {
  QImage image(340, 90, QImage::Format_ARGB32_Premultiplied);
  // The logo is filled with opaque dark grey, unlike the other images, which stay transparent.
  image.fill(QColor(25, 25, 25));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  waveMark(p, QRectF(6, 14, 76, 62), kAccent, 7);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(50);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(font);
  p.setPen(QColor(240, 240, 240));
  p.drawText(QRectF(96, 0, 244, 90), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quelda"));
  return image;
}

// Drawn on a 256 px grid and scaled, so every icon size has the same shapes
// as packaging/icons/quelda.svg.
QImage appIcon(int size = 256) {
  QImage image = canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);
  QLinearGradient g(0, 0, 0, 256);
  g.setColorAt(0, QColor(48, 48, 52));
  g.setColorAt(1, QColor(20, 20, 22));
  p.setBrush(g);
  p.setPen(QPen(kAccent, 10));
  p.drawRoundedRect(QRectF(12, 12, 232, 232), 48, 48);
  waveMark(p, QRectF(40, 58, 176, 140), kAccent, 16);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Images go to the folder in the first argument, or to the working directory when none is given.
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  int failures = 0;
  const auto save = [&](const char* name, const QImage& image) {
    // A failed save is counted instead of stopping the run, so every image is still attempted and
    // the exit status reports the failures.
    if (!image.save(out.filePath(QString::fromLatin1(name) + QStringLiteral(".png")), "PNG")) ++failures;
  };
  for (bool lit : {true, false}) {
    // "_n" names the lit face and "_d" the dim one.
    const char* s = lit ? "_n" : "_d";
    const auto name = [s](const char* base) { return std::string(base) + s; };
    save(name("btn_play").c_str(), button(lit, playGlyph));
    save(name("btn_pause").c_str(), button(lit, pauseGlyph));
    save(name("btn_stop").c_str(), button(lit, stopGlyph));
    save(name("btn_rew").c_str(), button(lit, [](QPainter& p, const QColor& c) { skipGlyph(p, c, false); }));
    save(name("btn_ff").c_str(), button(lit, [](QPainter& p, const QColor& c) { skipGlyph(p, c, true); }));
    save(name("btn_shuffle").c_str(), button(lit, shuffleGlyph, 1.3));
    save(name("btn_roop").c_str(), button(
                                       lit, [](QPainter& p, const QColor& c) { repeatGlyph(p, c, false); }, 1.3));
    save(name("btn_roop_1").c_str(), button(
                                         lit, [](QPainter& p, const QColor& c) { repeatGlyph(p, c, true); }, 1.3));
  }
  save("ic_playing", playingIcon());
  save("bar_tab", thumb());
  save("bar_time_base", bar(QColor(90, 90, 90)));
  save("bar_time", bar(kAccent));
  save("logo", logo());
  save("quelda", appIcon());
  // The desktop's icon theme sizes, when a second folder is given.
  if (argc > 2) {
    const QDir icons(QString::fromLocal8Bit(argv[2]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
      if (!appIcon(size).save(icons.filePath(QStringLiteral("quelda-%1.png").arg(size)), "PNG")) ++failures;
    }
  }
  std::printf("%s\n", failures == 0 ? "images written" : "some images failed");
  return failures == 0 ? 0 : 1;
}
