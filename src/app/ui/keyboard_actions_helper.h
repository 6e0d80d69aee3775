// The keyboard bar of a form's text fields: previous and next arrows that move the focus
// through the fields in order, and "Done" at the end that takes the focus away.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;
class QPushButton;

namespace tavrin {

// Shown while one of its fields (or a child of one) has the focus; it keeps its place in the
// layout when hidden, so the form does not jump. The bar has no background of its own, and its
// buttons never take the focus.
class KeyboardActionsBar : public QWidget {
  Q_OBJECT
public:
  explicit KeyboardActionsBar(const QList<QWidget *> &fields, QWidget *parent = nullptr);

  QToolButton *previousButton() const { return m_previous; }
  QToolButton *nextButton() const { return m_next; }
  QPushButton *doneButton() const { return m_done; }
  // The field holding the focus, -1 when none does.
  int focusedIndex() const;

private:
  void refresh();
  void moveFocus(int step);

  QList<QPointer<QWidget>> m_fields;
  QToolButton *m_previous;
  QToolButton *m_next;
  QPushButton *m_done;
};

namespace KeyboardActionsHelper {

// The bar for one field; the caller places it.
KeyboardActionsBar *singleField(QWidget *field);
// The bar for `fields`, in their focus order.
KeyboardActionsBar *multipleFields(const QList<QWidget *> &fields);

} // namespace KeyboardActionsHelper

} // namespace tavrin
