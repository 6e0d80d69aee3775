/*
 * Runs a cloud server over a temporary directory and hands out client apps that talk to it. The
 * server's data and each device's folder live under that directory, so both outlast a restart of
 * either side. Helpers run the asynchronous calls to their end and turn the outcome into plain
 * values.
 */
#include "cloud_harness.h"

#include "cloud_server/document_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace tavrin::test {

// The connections capture `this` and last as long as the listener, so the log must stay at its
// address while the listener can still emit.
SnapshotLog::SnapshotLog(DocumentListener &listener) {
  QObject::connect(
      &listener, &DocumentListener::snapshot,
      [this](const CloudDocumentSnapshot &snapshot) { snapshots.push_back(snapshot); });
  QObject::connect(&listener, &DocumentListener::error,
                   [this](const QString &code, const QString &) { errorCode = code; });
}

CloudHarness::CloudHarness() { startServer(); }

void CloudHarness::restartServer() {
  const std::string before = m_server->baseUrl();
  m_server->stop();
  // The old server is destroyed before the new one is built, since both use the same data
  // directory.
  m_server.reset();
  startServer();
  // Port 0 may hand out the same port again: the next start takes another.
  if (m_server->baseUrl() == before)
    restartServer();
}

void CloudHarness::startServer() {
  CloudServerOptions options;
  options.dataDirectory = QDir(m_dir.path()).filePath("server").toStdString();
  options.passwordCost = PasswordCost::minimum();
  // The offset is read at each call, so an advance reaches a running server and still holds after
  // a restart.
  options.clock = [this] {
    DateTime now = DateTime::now();
    now.microsecondsSinceEpoch += m_clockOffsetUs.load();
    return now;
  };
  m_server = std::make_unique<CloudServer>(options);
  m_server->start();
}

CloudHarness::~CloudHarness() { m_server->stop(); }

QString CloudHarness::folderOf(const QString &device) const {
  return QDir(m_dir.path()).filePath(device);
}

std::unique_ptr<CloudApp> CloudHarness::device(const QString &name) {
  return std::make_unique<CloudApp>(QUrl(QString::fromStdString(m_server->baseUrl())),
                                    folderOf(name));
}

QString CloudHarness::signIn(CloudApp &app, const QString &email) {
  try {
    return runTask(app.auth().signIn(email, "secret1")).uid;
  } catch (const CloudException &error) {
    // Only an unknown e-mail leads to a sign-up; other failures, such as a wrong password, reach
    // the test.
    if (error.code != "user-not-found")
      throw;
  }
  return runTask(app.auth().signUp(email, "secret1")).uid;
}

QString CloudHarness::serverMail() const {
  QDir mail(QDir(m_dir.path()).filePath("server/mail"));
  QString text;
  for (const QString &name : mail.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
    QFile file(mail.filePath(name));
    if (file.open(QIODevice::ReadOnly))
      text += QString::fromUtf8(file.readAll());
  }
  return text;
}

Map CloudHarness::serverDocument(const QString &path) {
  const DocumentSnapshot stored =
      m_server->documents().get(DocumentPath::document(path.toStdString()));
  return stored.exists ? stored.data : Map();
}

QString failureCode(QCoro::Task<void> task) {
  try {
    runTask(std::move(task));
  } catch (const CloudException &error) {
    return error.code;
  }
  return {};
}

} // namespace tavrin::test
