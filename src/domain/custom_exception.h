// An error whose message is written for the user and shown unchanged.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tavrin {

class CustomException : public std::exception {
public:
  explicit CustomException(QString message)
      : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

  const QString &message() const { return m_message; }
  // The text form is the message itself.
  QString toString() const { return m_message; }
  const char *what() const noexcept override { return m_utf8.c_str(); }

private:
  QString m_message;
  std::string m_utf8;
};

} // namespace tavrin
