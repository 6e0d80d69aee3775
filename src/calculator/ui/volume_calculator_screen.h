// The volume calculator's screens: the desktop layout over every page of the open project
// (header band with the mode toggle, the table or "No items yet", the totals row), the phone
// and tablet layouts over the open page, and the screen that picks one by the form factor.
#pragma once

#include "app/ui/layout_spec_scope.h"
#include "domain/responsive_context.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;

namespace tavrin {

class CalculatorProviders;
class VolumeCalculatorTable;
class VolumeTotalsBar;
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
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refresh();

  CalculatorProviders &m_providers;
  QStackedLayout *m_stack;
  QWidget *m_empty;
  QScrollArea *m_scroll;
  VolumeCalculatorTable *m_table;
  VolumeTotalsBarDetailed *m_totals;
};

// The phone and tablet volume calculator of the open page: an app bar (back, "Calculator", the
// share button), the mode toggle, then "No items yet" or the table with the totals pinned under
// it.
class VolumeCalculatorScreenTouch : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBottomPadding = 110;

  VolumeCalculatorTable *table() const { return m_table; }
  VolumeTotalsBar *totalsBar() const { return m_totals; }
  bool showsEmptyState() const;

protected:
  // `modeToggle` and `exportAction` are taken; the providers must outlive the screen.
  VolumeCalculatorScreenTouch(DeviceFormFactor formFactor, CalculatorProviders &providers,
                              QWidget *modeToggle, QWidget *exportAction,
                              std::function<void()> back, QWidget *parent);

private:
  void refresh();

  CalculatorProviders &m_providers;
  QStackedLayout *m_stack;
  QWidget *m_empty;
  VolumeCalculatorTable *m_table;
  VolumeTotalsBar *m_totals;
};

class VolumeCalculatorScreenMobile : public VolumeCalculatorScreenTouch {
  Q_OBJECT
public:
  VolumeCalculatorScreenMobile(CalculatorProviders &providers, QWidget *modeToggle,
                               QWidget *exportAction, std::function<void()> back,
                               QWidget *parent = nullptr);
};

class VolumeCalculatorScreenTablet : public VolumeCalculatorScreenTouch {
  Q_OBJECT
public:
  VolumeCalculatorScreenTablet(CalculatorProviders &providers, QWidget *modeToggle,
                               QWidget *exportAction, std::function<void()> back,
                               QWidget *parent = nullptr);
};

} // namespace tavrin

namespace tavrin {

// The volume calculator for the form factor: phone, tablet or desktop layout.
class VolumeCalculatorScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  explicit VolumeCalculatorScreen(VariantFactory build, QWidget *parent = nullptr);
};

} // namespace tavrin
