/*
 * Builds a bar whose whole state follows from the application's focus widget. Each focus change
 * runs refresh, which asks focusedIndex for the field and sets the bar's visibility and arrows
 * from it. An arrow goes through moveFocus, and the focus change this causes runs refresh again.
 * The buttons refuse the focus, as one that took it would leave no field focused and hide the bar.
 */
#include "app/ui/keyboard_actions_helper.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace tavrin {

KeyboardActionsBar::KeyboardActionsBar(const QList<QWidget *> &fields, QWidget *parent)
    : QWidget(parent), m_previous(new QToolButton), m_next(new QToolButton),
      m_done(new QPushButton("Done")) {
  setObjectName("keyboardActionsBar");
  for (QWidget *field : fields)
    m_fields.append(field);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(4);
  m_previous->setObjectName("keyboardPrevious");
  m_next->setObjectName("keyboardNext");
  m_done->setObjectName("keyboardDone");
  m_previous->setAccessibleName("Previous field");
  m_next->setAccessibleName("Next field");
  m_done->setAccessibleName("Done");
  for (QToolButton *arrow : {m_previous, m_next}) {
    arrow->setAutoRaise(true);
    arrow->setIconSize(QSize(20, 20));
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setCursor(Qt::PointingHandCursor);
    row->addWidget(arrow);
  }
  row->addStretch(1);
  m_done->setFlat(true);
  m_done->setFocusPolicy(Qt::NoFocus);
  m_done->setCursor(Qt::PointingHandCursor);
  m_done->setFont(appFont(14, 600));
  row->addWidget(m_done);
  connect(m_previous, &QToolButton::clicked, this, [this] { moveFocus(-1); });
  connect(m_next, &QToolButton::clicked, this, [this] { moveFocus(1); });
  connect(m_done, &QPushButton::clicked, this, [this] {
    const int index = focusedIndex();
    if (index >= 0)
      m_fields[index]->clearFocus();
  });
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    m_previous->setIcon(AppIcons::material("keyboard_arrow_up", 20, theme.onSurface));
    m_next->setIcon(AppIcons::material("keyboard_arrow_down", 20, theme.onSurface));
    QPalette palette = m_done->palette();
    palette.setColor(QPalette::ButtonText, theme.accentText);
    m_done->setPalette(palette);
  });
  QSizePolicy policy = sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  connect(qApp, &QApplication::focusChanged, this, &KeyboardActionsBar::refresh);
  // Sets the first state, as the focus may not change for a while after the bar is built.
  refresh();
}

int KeyboardActionsBar::focusedIndex() const {
  const QWidget *focus = QApplication::focusWidget();
  // With no focus widget the loop does not start and the answer is -1. A deleted field leaves a
  // null entry that is passed over, so the other fields keep their indices.
  for (int i = 0; focus && i < m_fields.size(); ++i)
    if (m_fields[i] && (m_fields[i] == focus || m_fields[i]->isAncestorOf(focus)))
      return i;
  return -1;
}

void KeyboardActionsBar::refresh() {
  const int index = focusedIndex();
  setVisible(index >= 0);
  m_previous->setEnabled(index > 0);
  // With three fields, index 2 gives 3 < 3 and turns the next arrow off; index -1 turns both off.
  m_next->setEnabled(index >= 0 && index + 1 < m_fields.size());
}

void KeyboardActionsBar::moveFocus(int step) {
  const int index = focusedIndex();
  if (index < 0)
    return;
  const int target = index + step;
  // The reason tells the field it was entered as by the keyboard; a QLineEdit, for one, then
  // selects its text.
  if (target >= 0 && target < m_fields.size() && m_fields[target])
    m_fields[target]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

namespace KeyboardActionsHelper {

KeyboardActionsBar *singleField(QWidget *field) { return new KeyboardActionsBar({field}); }

KeyboardActionsBar *multipleFields(const QList<QWidget *> &fields) {
  return new KeyboardActionsBar(fields);
}

} // namespace KeyboardActionsHelper

} // namespace tavrin
