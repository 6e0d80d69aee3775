// Collects the lines Qt's message handlers print while it lives.
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace tavrin::test {

class LogCapture {
public:
  LogCapture() : m_previous(qInstallMessageHandler(capture)) { current() = this; }
  ~LogCapture() {
    current() = nullptr;
    qInstallMessageHandler(m_previous);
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

private:
  static LogCapture *&current() {
    static LogCapture *capturing = nullptr;
    return capturing;
  }
  static void capture(QtMsgType, const QMessageLogContext &, const QString &line) {
    if (LogCapture *to = current())
      to->lines.push_back(line);
  }

  QtMessageHandler m_previous;
};

} // namespace tavrin::test
