/*
 * Delivers a mail by writing it as a file into a private folder and logging its link.
 */
#include "cloud_server/mail_drop.h"

#include "cloud_server/server_log.h"
#include "support/date_time.h"
#include "support/durable_file.h"
#include "support/private_files.h"

#include <QDebug>

#include <sodium.h>

#include <stdexcept>

namespace tavrin {

MailDrop::MailDrop(std::filesystem::path folder) : m_folder(std::move(folder)) {
  makePrivateFolder(m_folder);
}

void MailDrop::send(const std::string &to, const std::string &subject, const std::string &body,
                    const std::string &link) {
  unsigned char random[6];
  // Six random bytes, 12 hex digits, keep apart mails written in the same millisecond; the time in
  // front tells their age.
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  const auto file =
      m_folder / (std::to_string(DateTime::now().millisecondsSinceEpoch()) + "-" + hex + ".eml");
  // The empty line after the subject ends the mail's header; the link follows the body as a
  // paragraph of its own.
  const std::string mail =
      "To: " + to + "\r\nSubject: " + subject + "\r\n\r\n" + body + "\r\n\r\n" + link + "\r\n";
  if (const auto error =
          writeFileDurably(mail, QString::fromStdString(file.string()), FileAccess::OwnerOnly))
    throw std::runtime_error("cannot write " + file.string() + ": " + error->toStdString());
  // Reached only after the write succeeded, so a logged mail has its file.
  qCInfo(lcServer).noquote() << "mail to" << QString::fromStdString(to) << "("
                             << QString::fromStdString(subject)
                             << "):" << QString::fromStdString(link);
}

} // namespace tavrin
