#include "cloud_server/mail_drop.h"

#include "support/date_time.h"

#include <QDebug>

#include <sodium.h>

#include <fstream>
#include <stdexcept>

namespace tavrin {

MailDrop::MailDrop(std::filesystem::path folder) : m_folder(std::move(folder)) {
  std::filesystem::create_directories(m_folder);
}

void MailDrop::send(const std::string &to, const std::string &subject, const std::string &body,
                    const std::string &link) {
  unsigned char random[6];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  const auto file =
      m_folder / (std::to_string(DateTime::now().millisecondsSinceEpoch()) + "-" + hex + ".eml");
  std::ofstream out(file, std::ios::binary);
  out << "To: " << to << "\r\nSubject: " << subject << "\r\n\r\n"
      << body << "\r\n\r\n"
      << link << "\r\n";
  if (!out.flush())
    throw std::runtime_error("cannot write mail to " + file.string());
  qInfo().noquote() << "[tavrin-cloud] mail to" << QString::fromStdString(to) << "("
                    << QString::fromStdString(subject) << "):" << QString::fromStdString(link);
}

} // namespace tavrin
