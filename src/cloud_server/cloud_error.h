// Errors of the cloud back end: a code string that travels to clients and a message for people.
#pragma once

#include <stdexcept>
#include <string>

namespace tavrin {

class CloudError : public std::runtime_error {
public:
  CloudError(std::string code, const std::string &message)
      : std::runtime_error(message), m_code(std::move(code)) {}
  const std::string &code() const { return m_code; }

private:
  std::string m_code;
};

// The HTTP status that carries an error code.
int httpStatusForCode(const std::string &code);

} // namespace tavrin
