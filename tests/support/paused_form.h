#pragma once
// The window as most of its tests drive it: seed 7, stopped, its messages
// collected by the test rather than shown in a box.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/CellForm.h"

class PausedFormTest : public ::testing::Test {
 protected:
  // Seed 7, stopped, messages into errors; the test adds what it needs.
  TFormOptions PausedOptions() {
    TFormOptions options;
    options.Settings.Seed = 7;
    options.Paused = true;
    options.ShowError = [this](const std::string& message) { errors.push_back(message); };
    return options;
  }
  // Builds the form, shows it and waits until it is the active window.
  void Show(const TFormOptions& options) {
    form = std::make_unique<TForm1>(options);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  std::vector<std::string> errors;
  std::unique_ptr<TForm1> form;
};
