// The amber pill with the live value of a shape being drawn or edited: one text, or two split by
// a thin divider (the segment and the running total).
#pragma once

#include <QWidget>

#include <optional>

class QPainter;

namespace tavrin {

class MeasurementValueChip : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kColour = 0xFFFFBB00;
  static constexpr double kPaddingX = 12.0, kPaddingY = 6.0;
  static constexpr double kGap = 10.0, kDivider = 1.0, kDividerHeight = 14.0;
  static constexpr double kPairSpacing = 2 * kGap + kDivider; // 21

  struct Settings {
    double fontSize = 14;
    double borderRadius = 8.0;
    std::optional<double> maxWidth;
    bool collapseToSecondary = false;
  };

  explicit MeasurementValueChip(Settings settings, QWidget *parent = nullptr);

  // A blank second text counts as none. Nothing is laid out again when the texts are the same.
  void setTexts(const QString &text, const std::optional<QString> &secondaryText);
  QString text() const { return m_text; }
  std::optional<QString> secondaryText() const { return m_secondary; }
  // Whether only the second value shows (collapsed for want of room).
  bool showsSecondaryOnly() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The least width at which the value shows whole: both texts, or, where the chip collapses,
  // the second alone.
  int wholeWidth() const;

  // The pill's size for the texts: both side by side, at most `maxWidth` wide.
  static QSizeF pillSize(const QString &text, const std::optional<QString> &secondary,
                         const Settings &settings);
  // The pill for the texts, its top edge centred on `topCentre`, with no bound on its width:
  // what the canvas overlay draws next to the crosshair.
  static void paintAt(QPainter &painter, QPointF topCentre, const QString &text,
                      const std::optional<QString> &secondaryText, const Settings &settings);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // `available`: width for the content; none when unbounded.
  static void paintPill(QPainter &painter, QRectF pill, const QString &text,
                        const std::optional<QString> &secondary, const Settings &settings,
                        std::optional<double> available);

  Settings m_settings;
  QString m_text;
  std::optional<QString> m_secondary;
};

} // namespace tavrin
