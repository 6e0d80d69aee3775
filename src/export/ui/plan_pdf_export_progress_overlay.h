// Covers the panel's body while an export runs: a dimmed barrier that takes every pointer event
// and a card with the status, a progress bar and a tip.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tavrin {

class PlanPdfExportProgressOverlay : public QWidget {
  Q_OBJECT
public:
  explicit PlanPdfExportProgressOverlay(QWidget *parent = nullptr);

  void setProgress(int rendered, int total);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QWidget *m_card;
  QLabel *m_status;
  QProgressBar *m_bar;
  QLabel *m_percent;
};

} // namespace tavrin
