// The tool button of every tool row (icon box over a label) and its icons: an SVG asset, and
// the ruler of the Scale tool with a check badge once a scale is set; the icon button of an app
// bar.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QToolButton;

#include <optional>

namespace tavrin {

// The accent blue of the canvas tools: a selected tool, a focused control, the primary action.
inline constexpr QRgb kCanvasAccent = 0xFF0F83FF;

// Registers the SVG assets of the measurement rows and tool buttons; call before drawing one of
// them.
void ensureSharedUiAssets();

// An icon a tool button shows; the button tints it white while selected.
class ToolbarIcon : public QWidget {
  Q_OBJECT
public:
  explicit ToolbarIcon(QSize size, QWidget *parent = nullptr);
  // None: the theme's text colour.
  void setTint(std::optional<QColor> tint);

protected:
  QColor tintColour() const;

private:
  std::optional<QColor> m_tint;
};

// An SVG asset at `size`, tinted.
class AssetToolbarIcon : public ToolbarIcon {
  Q_OBJECT
public:
  AssetToolbarIcon(const QString &asset, QSize size, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_asset;
};

// The ruler turned half a turn, with the check badge at its top-right corner when set.
class RulerWithCheckBadge : public ToolbarIcon {
  Q_OBJECT
public:
  RulerWithCheckBadge(bool badge, int rulerSize, int badgeSize, QWidget *parent = nullptr);
  void setBadge(bool badge);
  bool hasBadge() const { return m_badge; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool m_badge;
  int m_rulerSize;
  int m_badgeSize;
};

class ToolbarButton : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr int kIconBox = 30; // the toolbar icon size of every form factor
  // Takes `icon` over; its label is also its accessible name.
  ToolbarButton(ToolbarIcon *icon, const QString &label, QWidget *parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return isChecked(); }
  ToolbarIcon *icon() const { return m_icon; }
  QString label() const { return m_label; }
  QSize sizeHint() const override;

protected:
  void nextCheckState() override {} // selection follows the canvas, not clicks
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;

private:
  QRect iconBox() const;
  bool m_keyboardFocus = false; // the ring shows only for focus moved by keys
  ToolbarIcon *m_icon;
  QString m_label; // painted under the icon box
};

// A 44 × 44 flat icon button of an app bar, named for assistive technology and its tooltip.
QToolButton *appBarIconButton(const QString &objectName, const QString &accessibleName);

} // namespace tavrin
