// The prompts under the crosshair while a drawing tool waits for a point: which one the canvas
// state asks for, and how each looks. The canvas widgets paint them over the plan.
#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin {

struct CanvasState;

// What the prompts share: an optional icon, then one line of text cut with an ellipsis to fit,
// in a box with rounded corners.
class ToolPromptContainer {
public:
  QString text() const { return m_text; }
  // The box when at most `maxWidth` wide.
  QSizeF size(double maxWidth) const;
  // The box with its top edge centred on `topCentre`.
  void paint(QPainter &painter, QPointF topCentre, double maxWidth) const;

protected:
  struct Look {
    QString iconAsset;  // an SVG asset, or empty for the Material glyph `iconSymbol`
    QString iconSymbol; // none when both are empty
    int iconSize = 0;
    double gap = 0; // between the icon and the text
    int fontSize = 13;
    int fontWeight = 700;
    QMarginsF padding;
    bool card = false; // the theme's card with a shadow, else the starting-point amber
  };
  ToolPromptContainer(QString text, Look look);

private:
  bool hasIcon() const { return !m_look.iconAsset.isEmpty() || !m_look.iconSymbol.isEmpty(); }
  // Room around the text: padding, and the icon with its gap.
  double chromeWidth() const;

  QString m_text;
  Look m_look;
};

// "Select starting point": the first point of a shape.
class SelectStartingPointContainer : public ToolPromptContainer {
public:
  SelectStartingPointContainer();
};

// The step of an arc being drawn ("Click middle point of arc", "Click Next Point").
class ArcPromptContainer : public ToolPromptContainer {
public:
  explicit ArcPromptContainer(QString text);
};

// "Click note point": where the Note tool places its note.
class NotePromptContainer : public ToolPromptContainer {
public:
  NotePromptContainer();
};

// The prompt `state` asks for: an arc's next point, a note's point, or a shape's first point;
// none once a shape has begun.
std::optional<ToolPromptContainer> toolPromptFor(const CanvasState &state);

} // namespace tavrin
