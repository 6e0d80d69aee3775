// Collects the lines Qt's message handlers print while it lives: all of them, or those of the
// logging categories whose names start with a prefix. A line goes to the live captures with the
// longest matching prefix, so a capture of "tavrin.sync" inside a capture of everything takes
// the sync lines alone. Lines no capture takes print as before.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace tavrin::test {

class LogCapture {
public:
  // `categoryPrefix` empty: every line. Debug lines of the categories taken are switched on
  // while the capture lives; `echo` prints them too.
  explicit LogCapture(QString categoryPrefix = {}, bool echo = false)
      : m_prefix(std::move(categoryPrefix)), m_echo(echo) {
    if (live().empty())
      original() = qInstallMessageHandler(capture);
    live().push_back(this);
    switchOnTakenCategories();
  }
  ~LogCapture() {
    std::erase(live(), this);
    if (live().empty())
      qInstallMessageHandler(original());
    switchOnTakenCategories();
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  std::vector<QString> lines;

  // Index of the first line containing `part` at or after `from`; -1 when none.
  int find(const QString &part, int from = 0) const {
    for (int i = from; i < int(lines.size()); ++i)
      if (lines[i].contains(part))
        return i;
    return -1;
  }
  int count(const QString &part) const {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const QString &line) { return line.contains(part); }));
  }

private:
  static std::vector<LogCapture *> &live() {
    static std::vector<LogCapture *> captures;
    return captures;
  }
  static QtMessageHandler &original() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void switchOnTakenCategories() {
    QString rules;
    for (const LogCapture *to : live())
      if (!to->m_prefix.isEmpty())
        rules += to->m_prefix + "*.debug=true\n";
    QLoggingCategory::setFilterRules(rules);
  }
  static void capture(QtMsgType type, const QMessageLogContext &context, const QString &line) {
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    qsizetype longest = -1;
    for (const LogCapture *to : live())
      if (category.startsWith(to->m_prefix))
        longest = std::max(longest, to->m_prefix.size());
    bool echo = longest < 0;
    for (LogCapture *to : live())
      if (to->m_prefix.size() == longest && category.startsWith(to->m_prefix)) {
        to->lines.push_back(line);
        echo = echo || to->m_echo;
      }
    if (echo && original())
      original()(type, context, line);
  }

  QString m_prefix;
  bool m_echo = false;
};

} // namespace tavrin::test
