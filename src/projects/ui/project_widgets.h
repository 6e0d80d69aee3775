// Small project widgets the projects screens share: the status pill, the hint card and the
// search field.
#pragma once

#include "domain/project_enums.h"

#include <QColor>
#include <QMargins>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPainter;
class QToolButton;

namespace tavrin {

// "Completed" for a completed project, "In progress" otherwise.
QString projectStatusLabel(ProjectStatus status);
// The accent a status is shown in.
QColor projectStatusAccent(ProjectStatus status);
// The pill's size, and the pill painted with its top-left corner at `at`: weight 600 text in the
// accent on a tint of it (opacity 0.18 in the dark theme), padded 10 by 4, fully rounded.
QSize projectStatusPillSize(ProjectStatus status);
void paintProjectStatusPill(QPainter &painter, QPoint at, ProjectStatus status, bool dark);

class ProjectStatusChip : public QWidget {
  Q_OBJECT
public:
  explicit ProjectStatusChip(ProjectStatus status, QWidget *parent = nullptr);
  ProjectStatus status() const { return m_status; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  ProjectStatus m_status;
};

// A card with the info picture and a short text at size 13. With `expand` the text takes the
// whole row; otherwise the card hugs it.
class InfoHintCard : public QWidget {
  Q_OBJECT
public:
  InfoHintCard(const QString &text, std::optional<QColor> background = {}, bool expand = false,
               QMargins margin = {}, QWidget *parent = nullptr);
  QString text() const;
  // The card's fill: the given background, else the theme's card colour.
  QColor fill() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QLabel *m_text;
  std::optional<QColor> m_background;
  QMargins m_margin;
};

// A rounded search field with the search picture in front and, while it holds text, a clear
// button that empties it.
class ProjectSearchField : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void(const QString &)> onChanged;
    std::function<void(const QString &)> onSubmitted;
    std::function<void()> onCleared;
  };
  ProjectSearchField(const QString &hint, Callbacks callbacks, QWidget *parent = nullptr);
  QLineEdit *lineEdit() const { return m_edit; }
  QToolButton *clearButton() const { return m_clear; }

protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void textChanged(const QString &text);

  QLineEdit *m_edit;
  QToolButton *m_clear;
  Callbacks m_callbacks;
};

// An extended floating button over `host`'s bottom-right corner (20 from both edges): a plus and
// `label` on the primary colour, `height` high with `padding` at the sides.
class FloatingActionButton : public QPushButton {
  Q_OBJECT
public:
  FloatingActionButton(const QString &label, const QString &objectName, int height, int padding,
                       QWidget *host);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void place();
};

} // namespace tavrin
