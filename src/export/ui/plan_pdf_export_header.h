// The export panel's header: the title with the project and what is selected, the mode, colour,
// measurements and card options, refresh, "Export PDF" and close.
#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tavrin {

class PlanPdfExportController;

class PlanPdfExportHeader : public QWidget {
  Q_OBJECT
public:
  // Below this width the title stands above the controls.
  static constexpr int kWideLayout = 1120;

  PlanPdfExportHeader(PlanPdfExportController &controller, std::function<void()> onRefresh,
                      std::function<void()> onExport, std::function<void()> onClose,
                      QWidget *parent = nullptr);

  // Reads the controller again.
  void refresh();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  PlanPdfExportController &m_controller;
  QBoxLayout *m_layout;
  QLabel *m_subtitle;
  QString m_summary; // the subtitle before eliding
  QAbstractButton *m_fullSheet;
  QAbstractButton *m_currentView;
  QAbstractButton *m_color;
  QAbstractButton *m_gray;
  QCheckBox *m_measurements;
  QCheckBox *m_card;
  QToolButton *m_refresh;
  QPushButton *m_export;
};

} // namespace tavrin
