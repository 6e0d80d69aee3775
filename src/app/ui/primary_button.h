// The filled action button with a loading state, and the round icon button.
#pragma once

#include <QAbstractButton>
#include <QPushButton>

#include <optional>

class QToolButton;

namespace tavrin {

class AdaptiveIndicator;

class PrimaryButton : public QPushButton {
  Q_OBJECT
public:
  static constexpr int kDefaultHeight = 48;

  explicit PrimaryButton(const QString &label, QWidget *parent = nullptr);
  // Colours and border default to the theme's; the label is one line, elided to fit.
  void setColors(std::optional<QColor> background, std::optional<QColor> foreground,
                 std::optional<QColor> border = {});
  // While loading, a spinner replaces the label and clicks are ignored.
  void setLoading(bool loading);
  bool isLoading() const { return m_loading; }
  QString label() const { return m_label; }
  // The width that shows the whole label.
  int fullLabelWidth() const;
  // Measured on the whole label, whatever part of it shows: elided in a narrow window, the label
  // takes its width back once there is room, and a loading button keeps its width.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  bool hitButton(const QPoint &pos) const override;
  void resizeEvent(QResizeEvent *event) override;

private:
  static constexpr int kLabelPadding = 32; // left and right together
  void refreshText();

  QString m_label;
  bool m_loading = false;
  AdaptiveIndicator *m_spinner;
};

// A round button showing an SVG asset in the theme's text colour on a background colour (the
// theme's field fill when none); on layouts 600 wide and more it is drawn 1.2 times larger.
class TavrinCircleIconButton : public QAbstractButton {
  Q_OBJECT
public:
  TavrinCircleIconButton(const QString &assetPath, std::optional<QColor> background, int size,
                         QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int diameter() const;

  QString m_assetPath;
  std::optional<QColor> m_background;
  int m_size;
};

// The flat close cross ("assets/svgs/shared/close.svg", 20) named "closeButton", read as "Close".
QToolButton *makeCloseButton();

} // namespace tavrin
