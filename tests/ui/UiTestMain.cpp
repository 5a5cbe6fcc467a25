#include <gtest/gtest.h>

#include <QApplication>

#include "UiTestApp.h"

int main(int argc, char** argv) {
  uitest::prepareEnvironment();
  QApplication app(argc, argv);
  uitest::pinStyleAndFonts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
