// Outgoing mail of the back end: each mail becomes one text file in a folder, and its link is
// logged, so a person or a test can follow it without a mail server.
#pragma once

#include <filesystem>
#include <string>

namespace tavrin {

class MailDrop {
public:
  explicit MailDrop(std::filesystem::path folder);

  const std::filesystem::path &folder() const { return m_folder; }
  // Writes the mail ("To:", "Subject:", a blank line, then `body` and `link`) and logs the link.
  void send(const std::string &to, const std::string &subject, const std::string &body,
            const std::string &link);

private:
  std::filesystem::path m_folder;
};

} // namespace tavrin
