// The prompts under the crosshair: which one each drawing step asks for, how wide each is, and a
// screenshot of all three over a plan in both themes.
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_state.h"
#include "canvas/ui/tool_prompts.h"
#include "screen_checks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Sets only what these cases vary: the tool, the arc stage and whether a line has begun. A begun
// line is one that already has a point, so a single point at the origin will do.
CanvasState promptState(CanvasMeasurmentType mode, ArcDrawingStage arc, bool begun) {
  CanvasState state;
  state.mode = mode;
  state.arcDraft.stage = arc;
  if (begun)
    state.currentLinePoints = {{0, 0}};
  return state;
}

TEST(ToolPrompts, EachDrawingStepAsksForItsPoint) {
  using Type = CanvasMeasurmentType;
  using Arc = ArcDrawingStage;
  // An empty prompt means nothing is shown. A begun line asks for nothing while the arc stage is
  // off, but the same line does ask once an arc awaits its middle or end point.
  const struct {
    CanvasState state;
    std::optional<QString> prompt;
  } cases[] = {
      {promptState(Type::linearMeasurement, Arc::off, false), "Select starting point"},
      {promptState(Type::linearMeasurement, Arc::off, true), std::nullopt},
      {promptState(Type::linearMeasurement, Arc::awaitingMiddlePoint, true),
       "Click middle point of arc"},
      {promptState(Type::linearMeasurement, Arc::awaitingEndPoint, true), "Click Next Point"},
      {promptState(Type::note, Arc::off, false), "Click note point"},
      {promptState(Type::countMarker, Arc::off, false), std::nullopt},
  };
  for (const auto &c : cases) {
    const auto prompt = toolPromptFor(c.state);
    // Both sides are compared as optionals, so a missing prompt, an unexpected one and a wrong
    // text all fail here.
    EXPECT_EQ(prompt ? std::optional(prompt->text()) : std::nullopt, c.prompt);
  }
}

TEST(ToolPrompts, TheTextFitsItsBoxAndIsCutToTheWidthAllowed) {
  // The expected widths hold only if these fonts match the ones the prompts draw with: the note
  // prompt is a weight lighter than the others. The cases refer to these two objects, which live
  // until the test ends.
  const QFontMetricsF bold(appFont(13, 700)), semiBold(appFont(13, 600));
  const struct {
    ToolPromptContainer prompt;
    double chrome; // padding, and the icon with its gap
    double padY;
    double icon;
    const QFontMetricsF &metrics;
  } cases[] = {
      {SelectStartingPointContainer(), 24, 12, 0, bold},
      {ArcPromptContainer("Click Next Point"), 20 + 16 + 6, 12, 16, bold},
      {NotePromptContainer(), 24 + 14 + 6, 14, 14, semiBold},
  };
  for (const auto &c : cases) {
    // 1000 is far wider than the texts here, so this is the size of an uncut prompt.
    const QSizeF natural = c.prompt.size(1000);
    EXPECT_DOUBLE_EQ(natural.width(), c.metrics.horizontalAdvance(c.prompt.text()) + c.chrome)
        << c.prompt.text().toStdString();
    // The taller of text and icon sets the height. With text 15 high, a 16 icon and 12 of padding
    // would give 28.
    EXPECT_DOUBLE_EQ(natural.height(), std::max(c.metrics.height(), c.icon) + c.padY);
    EXPECT_DOUBLE_EQ(c.prompt.size(90).width(), 90);
  }
}

// The three prompts over a plan-coloured canvas, one above the other, the last one squeezed.
class PromptBoard : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // The fill follows the current theme, so the prompts are seen against a dark plan as well as a
    // white one.
    painter.fillRect(rect(), AppTheme::current().isDark ? QColor(0xFF2A2F38) : QColor(Qt::white));
    const double x = width() / 2.0;
    SelectStartingPointContainer().paint(painter, {x, 20}, width() * 0.6);
    ArcPromptContainer("Click middle point of arc").paint(painter, {x, 70}, width() * 0.6);
    NotePromptContainer().paint(painter, {x, 120}, width() * 0.6);
    // In a board 360 wide the others may take 216, so 150 shows the same text with less room.
    ArcPromptContainer("Click middle point of arc").paint(painter, {x, 170}, 150);
  }
};

TEST(ToolPromptsLook, ScreenshotsInBothThemes) {
  test::walkScreen("tool_prompts",
                   [](QWidget &window) { window.layout()->addWidget(new PromptBoard); },
                   {360, 220});
}

} // namespace
