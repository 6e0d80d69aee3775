// Callable functions of the back end: one map in, one result out, within a time-out.
#pragma once

#include "support/json_map.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace tavrin {

class CloudHttp;

class CloudFunctions {
public:
  static constexpr std::chrono::seconds kDefaultTimeout{30};

  explicit CloudFunctions(CloudHttp &http) : m_http(http) {}

  // The function's "result". Fails with a CloudException of plugin "functions": the server's
  // code, "deadline-exceeded" after `timeout`, "unavailable" when the server cannot be reached.
  QCoro::Task<Map> call(QString name, Map data,
                        std::chrono::milliseconds timeout = kDefaultTimeout);

private:
  CloudHttp &m_http;
};

} // namespace tavrin
