/*
 * Small factories for labels, pictures and rules: the caller gets each widget without a parent,
 * and the themed ones stay current through a followTheme callback.
 */
#include "shared/ui/text_widgets.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace tavrin {

QLabel *textLabel(const QString &text, int size, int weight, const char *name) {
  auto *label = new QLabel(text);
  label->setFont(appFont(size, weight));
  label->setWordWrap(true);
  if (name)
    label->setObjectName(name);
  return label;
}

QLabel *assetPicture(const QString &asset, QSize size, std::optional<QColor> tint) {
  auto *label = new QLabel;
  label->setPixmap(AppIcons::svg(asset, size, tint));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QLabel *themedPicture(const QString &asset, QSize size) {
  auto *label = new QLabel;
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(size);
  // The tint is part of the pixmap, so a new theme needs the asset drawn again.
  followTheme(label, [label, asset, size] {
    label->setPixmap(AppIcons::svg(asset, size, AppTheme::current().onSurface));
  });
  return label;
}

QWidget *dividerLine() {
  auto *line = new QWidget;
  line->setObjectName("divider");
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_StyledBackground);
  followTheme(line, [line] {
    line->setStyleSheet(QString("background: %1;").arg(AppTheme::current().border.name()));
  });
  return line;
}

void clearLayout(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    // Deleting an item leaves its widget alive, so the widget goes first; a spacer has none, and
    // deleting null does nothing.
    delete item->widget();
    delete item;
  }
}

} // namespace tavrin
