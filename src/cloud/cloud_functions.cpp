/*
 * Calls a back-end function by posting its argument under "data" and unwrapping "result" from the
 * answer.
 */
#include "cloud/cloud_functions.h"

#include "cloud/cloud_exception.h"
#include "cloud/cloud_http.h"
#include "support/map_read.h"

#include <QRegularExpression>

namespace tavrin {

QCoro::Task<Map> CloudFunctions::call(QString name, Map data, std::chrono::milliseconds timeout) {
  // The name becomes part of the URL path, so a slash, dot or query sign must not get through.
  static const QRegularExpression plainName("^[A-Za-z0-9_-]{1,100}$");
  if (!plainName.match(name).hasMatch())
    throw CloudException("functions", "invalid-argument", "Not a function name: " + name);
  Map body = Map::object();
  body["data"] = std::move(data);
  const CloudErrorStyle style{"functions", kUnavailable};
  const Map answer = co_await m_http.sendJson(QByteArray("POST"), "functions/" + name,
                                              std::move(body), style, true, timeout);
  // An answer without "result" yields a null map, not an error.
  const Map *result = valueAt(answer, "result");
  co_return result ? *result : Map();
}

} // namespace tavrin
