// A test of the whole application as main() starts it, in a temporary data folder.
#pragma once

#include "host/tavrin_app.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::test {

class HostTest : public ::testing::Test {
protected:
  // Data and settings in the temporary folder; a start-up failure lands in `fatal`.
  HostEnvironment environment() {
    HostEnvironment env;
    env.dataDirectory = m_dir.path();
    env.settingsFile = m_dir.filePath("settings.ini");
    env.passwordCost = PasswordCost::minimum();
    env.reportFatal = [this](const QString &message) { fatal = message; };
    return env;
  }

  QTemporaryDir m_dir;
  QString fatal;
};

// Runs the event loop until `done` holds; false when it never does.
inline bool pumpUntil(const std::function<bool()> &done) {
  return waitUntil(done, std::chrono::seconds(60));
}

} // namespace tavrin::test
