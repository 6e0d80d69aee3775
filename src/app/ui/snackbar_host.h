// The strip at the bottom of the window where short messages show: queued ones from
// Methods::showSnackbar, and the floating one of the snackbar service, which replaces any other.
#pragma once

#include "app/model/snackbar_service.h"
#include "support/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

class QLabel;
class QPushButton;

namespace tavrin {

class SnackbarHost : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kDefaultBackground = 0xDD000000;
  static constexpr std::chrono::milliseconds kQueuedDuration{4000};

  struct Message {
    QString text;
    QColor background;
    std::optional<SnackbarAction> action;
    std::chrono::milliseconds duration;
    bool floating = false;
  };

  // Shows at the bottom of `window`, above its other children.
  explicit SnackbarHost(QWidget *window, TimerFactory &timers = TimerFactory::system());
  ~SnackbarHost() override;

  // The host of `widget`'s window; null when it has none.
  static SnackbarHost *of(const QWidget *widget);

  // Shown after the messages before it, for kQueuedDuration, full width.
  void enqueue(const QString &text, QColor background);
  // Removes the current message and shows this one, floating, at once.
  void replace(Message message);
  // Messages show across the bottom of `area` (a widget of the window) while it shows, clear of
  // what lies beside it; across the window's bottom otherwise.
  void setArea(QWidget *area);

  // The message showing, if any.
  const Message *current() const { return m_current ? &*m_current : nullptr; }
  QPushButton *actionButton() const { return m_action; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void showNext();
  void place();

  std::unique_ptr<SingleShotTimer> m_timer;
  QPointer<QWidget> m_area;
  std::deque<Message> m_queue;
  std::optional<Message> m_current;
  QLabel *m_text;
  QPushButton *m_action;
};

// The snackbar service over the application window's host; nothing shows while none is set.
class WindowSnackbarService : public SnackbarService {
public:
  void setHost(SnackbarHost *host) { m_host = host; }
  void show(const QString &message, std::optional<SnackbarAction> action = {},
            std::chrono::milliseconds duration = kDefaultDuration) override;

private:
  QPointer<SnackbarHost> m_host;
};

} // namespace tavrin
