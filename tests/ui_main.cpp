// Runs the window tests inside one QApplication, offscreen unless the
// environment names another platform, at a device pixel ratio of 1 unless
// QT_SCALE_FACTOR asks for another (the magnified view's tests run so too).
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/window_main.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  UseFormStyle();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
