/*
 * Picks the one prompt a canvas state calls for and paints it as a single line of text in a
 * rounded box that hangs below a point. The subclasses only supply a text and a look and add no
 * fields, so toolPromptFor can hand them back by value as the base class. Painting starts from the
 * same size calculation that callers can ask for, so the box they lay out with is the box that
 * gets drawn.
 */
#include "canvas/ui/tool_prompts.h"

#include "app/ui/app_theme.h"
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_state.h"
#include "shared/ui/card_shadow.h"
#include "shared/ui/measurement_row_layout.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kRadius = 8.0;
// The note prompt's card: black at 16 %.
constexpr CardShadow kNoteShadow{.radius = kRadius, .blur = 10, .offsetY = 3, .alpha = 41};

} // namespace

ToolPromptContainer::ToolPromptContainer(QString text, Look look)
    : m_text(std::move(text)), m_look(std::move(look)) {}

double ToolPromptContainer::chromeWidth() const {
  return m_look.padding.left() + m_look.padding.right() +
         (hasIcon() ? m_look.iconSize + m_look.gap : 0);
}

QSizeF ToolPromptContainer::size(double maxWidth) const {
  const QFontMetricsF metrics(appFont(m_look.fontSize, m_look.fontWeight));
  // The text gets what the padding and icon leave of the limit, and never less than zero. In the
  // arc look they take 10 + 10 + 16 + 6 = 42, so with a limit of 150 a text 130 wide is held to
  // 108; with a limit under 42 the box is still 42 wide.
  const double textWidth =
      std::min(metrics.horizontalAdvance(m_text), std::max(0.0, maxWidth - chromeWidth()));
  const double content = std::max(metrics.height(), hasIcon() ? double(m_look.iconSize) : 0.0);
  return {textWidth + chromeWidth(), content + m_look.padding.top() + m_look.padding.bottom()};
}

void ToolPromptContainer::paint(QPainter &painter, QPointF topCentre, double maxWidth) const {
  const QSizeF box = size(maxWidth);
  const QRectF rect(topCentre - QPointF(box.width() / 2, 0), box);
  const AppTheme &theme = AppTheme::current();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_look.card) {
    // The shadow is drawn in a rectangle grown by its own margins, which size() does not count, so
    // it reaches beyond the box a caller measured.
    kNoteShadow.paint(painter, rect.marginsAdded(QMarginsF(kNoteShadow.margins())));
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::selectedStartingPoint));
    painter.drawRoundedRect(rect, kRadius, kRadius);
  }
  const QColor ink = m_look.card ? theme.onSurface : QColor::fromRgba(AppColors::black);
  QRectF content = rect.marginsRemoved(m_look.padding);
  if (hasIcon()) {
    const QRectF icon(content.left(), content.center().y() - m_look.iconSize / 2.0, m_look.iconSize,
                      m_look.iconSize);
    painter.drawPixmap(icon.toRect(),
                       cachedRowIcon(m_look.iconAsset, m_look.iconSize, ink, m_look.iconSymbol));
    content.setLeft(icon.right() + m_look.gap);
  }
  // Must be the font size() measures with, or the text would not fit its box. The extra half pixel
  // below keeps a rounding error from cutting a text that fits exactly.
  const QFont font = appFont(m_look.fontSize, m_look.fontWeight);
  painter.setFont(font);
  painter.setPen(ink);
  // The box is as wide as the text, so the text is centred in what is left of it.
  painter.drawText(content, Qt::AlignCenter,
                   QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, content.width() + 0.5));
  painter.restore();
}

SelectStartingPointContainer::SelectStartingPointContainer()
    : ToolPromptContainer(QStringLiteral("Select starting point"),
                          {.padding = QMarginsF(12, 6, 12, 6)}) {}

ArcPromptContainer::ArcPromptContainer(QString text)
    : ToolPromptContainer(std::move(text), {.iconSymbol = QStringLiteral("architecture"),
                                            .iconSize = 16,
                                            .gap = 6,
                                            .padding = QMarginsF(10, 6, 10, 6)}) {}

NotePromptContainer::NotePromptContainer()
    : ToolPromptContainer(
          QStringLiteral("Click note point"),
          {.iconAsset = QStringLiteral("assets/svgs/desktop_app/canvas/note_sticker.svg"),
           .iconSize = 14,
           .gap = 6,
           .fontWeight = 600,
           .padding = QMarginsF(12, 7, 12, 7),
           .card = true}) {}

std::optional<ToolPromptContainer> toolPromptFor(const CanvasState &state) {
  // The order decides: an arc under way wins over note mode, and note mode over the empty canvas,
  // so the note tool on an empty canvas asks for the note point.
  if (state.arcDraft.stage == ArcDrawingStage::awaitingMiddlePoint)
    return ArcPromptContainer(QStringLiteral("Click middle point of arc"));
  if (state.arcDraft.stage == ArcDrawingStage::awaitingEndPoint)
    return ArcPromptContainer(QStringLiteral("Click Next Point"));
  if (state.mode == CanvasMeasurmentType::note)
    return NotePromptContainer();
  if (CanvasHelper::canvasHasNoCurrentLines(state))
    return SelectStartingPointContainer();
  return std::nullopt;
}

} // namespace tavrin
