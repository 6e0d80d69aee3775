// Errors of the cloud back end: a code string that travels to clients and a message for people.
#pragma once

#include "support/json_map.h"

#include <stdexcept>
#include <string>

namespace tavrin {

class CloudError : public std::runtime_error {
public:
  // `details`, when not null, travels beside the code for a client that can act on it.
  CloudError(std::string code, const std::string &message, Map details = nullptr)
      : std::runtime_error(message), m_code(std::move(code)), m_details(std::move(details)) {}
  const std::string &code() const { return m_code; }
  const Map &details() const { return m_details; }

private:
  std::string m_code;
  Map m_details;
};

// The HTTP status that carries an error code.
int httpStatusForCode(const std::string &code);

} // namespace tavrin
