// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>
#include <vector>

#include "ui/WindowEvent.h"

namespace uitest {

// Offscreen platform, Fusion style and fonts from Debian packages, so widget
// tests and screenshots do not depend on the machine's desktop settings.
void prepareEnvironment();
void pinStyleAndFonts();

// Collects the events controls and dialogs post to their owner.
class EventSink : public QObject {
 public:
  struct Posted {
    int code;
    int arg;
    unsigned long long value;
    QStringList paths;
  };
  std::vector<Posted> events;

 protected:
  bool event(QEvent* e) override;
};

}  // namespace uitest
