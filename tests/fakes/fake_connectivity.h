// A connectivity check the test switches: online or not, whether the cloud answers, or a check
// that fails.
#pragma once

#include "sync/connectivity_check.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrin::test {

class FakeConnectivity : public ConnectivityCheck {
public:
  QCoro::Task<bool> isOnline() override {
    if (failure)
      throw std::runtime_error(failure->toStdString());
    co_return online;
  }
  // The cloud answers when `cloudUp` says so (as online when unset).
  QCoro::Task<bool> cloudAnswers() override {
    ++probes;
    co_return cloudUp ? cloudUp() : co_await isOnline();
  }
  // Switches and tells the listeners.
  void set(bool value) {
    online = value;
    emit changed(value);
  }

  bool online = true;
  std::function<bool()> cloudUp;
  std::optional<QString> failure; // isOnline throws it
  int probes = 0;
};

} // namespace tavrin::test
