// The volume calculator's screens: the desktop layout over every page of the open project
// (header band with the mode toggle, the table or "No items yet", the totals row), and the
// screen that picks the layout for the form factor.
#pragma once

#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace tavrin {

class CalculatorProviders;
class VolumeCalculatorTable;
class VolumeTotalsBarDetailed;

class VolumeCalculatorScreenDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr int kToggleWidth = 260;

  // `modeToggle` (taken, may be null) sits in the header band, 260 wide. The providers must
  // outlive the screen.
  VolumeCalculatorScreenDesktop(CalculatorProviders &providers, QWidget *modeToggle,
                                QWidget *parent = nullptr);

  VolumeCalculatorTable *table() const { return m_table; }
  VolumeTotalsBarDetailed *totalsBar() const { return m_totals; }
  bool showsEmptyState() const;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void followVolume();
  void refresh();

  CalculatorProviders &m_providers;
  QStackedLayout *m_stack;
  QWidget *m_empty;
  QScrollArea *m_scroll;
  VolumeCalculatorTable *m_table;
  VolumeTotalsBarDetailed *m_totals;
  QMetaObject::Connection m_volumeConnection;
};

// The volume calculator for the window's form factor; desktops get the desktop layout, which
// also stands in on smaller windows.
class VolumeCalculatorScreen : public QWidget {
  Q_OBJECT
public:
  VolumeCalculatorScreen(CalculatorProviders &providers, QWidget *modeToggle,
                         QWidget *parent = nullptr);
};

} // namespace tavrin
