// SPDX-License-Identifier: GPL-3.0-or-later
#include "UiTestApp.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

namespace uitest {

// An existing QT_QPA_PLATFORM is kept, so a run can still use a real display; otherwise the
// offscreen platform is chosen. This must run before QApplication is built, since the platform is
// picked then.
void prepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu");
}

void pinStyleAndFonts() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  // If the Japanese font fails to load (a negative id), no substitution is set and Japanese text
  // uses whatever fallback Qt finds.
  const int ja = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"));
  QFont font(QStringLiteral("DejaVu Sans"), 9);
  if (ja >= 0) {
    // Japanese text falls back to the pinned Japanese face.
    QFont::insertSubstitution(QStringLiteral("DejaVu Sans"), QStringLiteral("IPAGothic"));
  }
  QApplication::setFont(font);
}

// Window events are recorded and accepted, so they go no further; all other events take QObject's
// normal path.
bool EventSink::event(QEvent* e) {
  if (ui::WindowEvent::isWindowEvent(e)) {
    const auto* w = static_cast<const ui::WindowEvent*>(e);
    events.push_back({w->code(), w->arg(), w->value(), w->paths});
    return true;
  }
  return QObject::event(e);
}

}  // namespace uitest
