// The busy spinner, and the overlay that puts it over a child behind a dark barrier.
#pragma once

#include <QBasicTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace tavrin {

// A painted spinner centred in its area: the activity indicator's twelve fading spokes. Given a
// progress, it stands still and shows that share of its spokes.
class AdaptiveIndicator : public QWidget {
  Q_OBJECT
public:
  explicit AdaptiveIndicator(int diameter = 24, QWidget *parent = nullptr);
  void setColor(const QColor &color);
  // A share in [0, 1]; none spins.
  void setProgress(std::optional<double> progress);
  std::optional<double> progress() const { return m_progress; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  QBasicTimer m_timer;
  QColor m_color;
  int m_step = 0;
  std::optional<double> m_progress;
};

// The child alone, or, while loading, the child under a black barrier at opacity 0.5 with a
// centred spinner that swallows input.
class LoadingOverlay : public QWidget {
  Q_OBJECT
public:
  explicit LoadingOverlay(QWidget *child, QWidget *parent = nullptr);
  void setLoading(bool loading);
  bool isLoading() const;
  // A line over the top of the child that lets input through; hidden when empty.
  void setNotice(const QString &text);
  QString notice() const;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void placeNotice();

  QWidget *m_barrier;
  QLabel *m_notice;
};

} // namespace tavrin
