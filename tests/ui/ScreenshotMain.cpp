// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLocale>

#include "UiTestApp.h"
#include "ui/CVeltoApp.h"

// The application object of the program itself, so the translations are
// chosen the way the program chooses them (from the locale in LC_ALL/LANG).
int main(int argc, char** argv) {
  uitest::prepareEnvironment();
  CVeltoApp app(argc, argv);
  uitest::pinStyleAndFonts();
  app.installTranslations(QLocale::system().name());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
