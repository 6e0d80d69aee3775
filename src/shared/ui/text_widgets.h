// Labels, pictures and rules in the theme, built the same way on every screen.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

class QLabel;
class QLayout;
class QWidget;

namespace tavrin {

// A word-wrapped label in the typeface at `size` and `weight`, named `name` when given.
QLabel *textLabel(const QString &text, int size, int weight, const char *name = nullptr);
// An asset drawn at `size`, centred in its label, tinted when `tint` is given.
QLabel *assetPicture(const QString &asset, QSize size, std::optional<QColor> tint = {});

// An asset drawn at `size` in the theme's text colour, re-tinted when the theme changes.
QLabel *themedPicture(const QString &asset, QSize size);

// A 1-wide horizontal rule in the theme's divider colour.
QWidget *dividerLine();

// Removes and deletes every item of `layout` with its widget; nested layouts are not expected.
void clearLayout(QLayout *layout);

} // namespace tavrin
