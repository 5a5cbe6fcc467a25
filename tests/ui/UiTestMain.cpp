// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>

#include "UiTestApp.h"
#include "fixtures/CrashReport.h"

// The order matters: the environment is set before QApplication reads it, and the style and fonts
// are set once the application exists.
int main(int argc, char** argv) {
  fixtures::installCrashReport();
  uitest::prepareEnvironment();
  QApplication app(argc, argv);
  uitest::pinStyleAndFonts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
