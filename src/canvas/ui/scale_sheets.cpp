/*
 * Builds the sheets through which a page's scale is set, shown and reset. openScaleSheet shows the
 * current scale if there is one and otherwise the choice of methods, from which a tile opens the
 * form on top. The form checks itself on each edit, then either starts the canvas mode for two
 * clicks with the typed length or works out a factor from the open raster and applies it at once.
 * Both ways end by closing the form and the sheet beneath it. The current-scale sheet follows the
 * canvas state and closes itself when no scale is left.
 */
#include "canvas/ui/scale_sheets.h"

#include "app/model/snackbar_service.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/sheet_decorations.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/canvas_ui_assets.h"
#include "canvas/ui/suffix_input.h"
#include "geometry/page_orientation.h"
#include "shared/ui/card_shadow.h"
#include "shared/ui/sheet_support.h"
#include "shared/ui/toolbar_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr QRgb kGreen = 0xFF00B51E;
// The prompt's card: black at 8 %, blur 18, 8 down.
constexpr CardShadow kPromptShadow{.radius = 24, .blur = 18, .offsetY = 8, .alpha = 20};
constexpr QRgb kNeutral300 = 0xFF767676;
constexpr QRgb kNeutral200 = 0xFFA3A3A3;
constexpr QRgb kWarning = 0xFFFFB400;
constexpr QRgb kRed = 0xFFFF3B30;
constexpr QRgb kPreviewLight = 0xFFF5F5F5;

// The label has no parent until a layout takes it. The object name lets style sheets and findChild
// reach it; without a role the text colour is left to the caller.
QLabel *label(const QString &text, int size, int weight, const char *name,
              QColor AppTheme::*role = nullptr) {
  auto *shown = new QLabel(text);
  shown->setObjectName(name);
  shown->setFont(appFont(size, weight));
  // Wrapping is on for all; callers turn it off for short texts that share a row.
  shown->setWordWrap(true);
  if (role)
    followTextColor(shown, role);
  return shown;
}

// A picture that keeps its own colours, or takes `tint`.
QLabel *picture(const QString &asset, QSize size, std::optional<QColor> tint = {}) {
  ensureCanvasUiAssets();
  auto *shown = new QLabel;
  shown->setFixedSize(size);
  shown->setPixmap(AppIcons::svg(asset, size, tint));
  return shown;
}

// The button shows an icon only, so the name is what assistive tools read out.
TavrinCircleIconButton *roundButton(const QString &asset, const QString &name, int size) {
  ensureCanvasUiAssets();
  auto *button = new TavrinCircleIconButton(asset, {}, size);
  button->setAccessibleName(name);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A rounded box in the theme's card colour with a border, drawn behind its children.
class RoundedCard : public QWidget {
public:
  RoundedCard(double radius, bool fill) : m_radius(radius), m_fill(fill) {
    // Colours are read from the theme at each paint, so a theme change needs no more than a
    // repaint.
    followTheme(this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    painter.setPen(QPen(theme.border, 1));
    // Without fill only the border is drawn, and what lies behind shows through.
    painter.setBrush(m_fill ? theme.card : QColor(Qt::transparent));
    // A 1 px pen is centred on its path. Moved in by half a pixel, it covers whole pixels inside
    // the widget: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 1 and 99 to
    // 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
  }

private:
  double m_radius;
  bool m_fill;
};

// Takes every press, release and move that lands on it, so they reach nothing beneath.
class PressShield : public QWidget {
public:
  explicit PressShield(QWidget *parent) : QWidget(parent) { setObjectName("scaleOptionShield"); }

protected:
  // Qt passes an ignored mouse event on to the parent widget, and QWidget ignores it by default;
  // accepting it ends the journey here.
  void mousePressEvent(QMouseEvent *event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
};

// One way to set the scale: icon, title, subtitle and a chevron, in a bordered card.
class ScaleOptionTile : public QAbstractButton {
public:
  ScaleOptionTile(const QString &asset, QRgb accent, const QString &title,
                  const QString &subtitle) {
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    // Repaints the tile when the pointer enters or leaves, which paintEvent needs for its hover
    // fill.
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 16, 12, 16);
    row->setSpacing(12);
    row->addWidget(picture(asset, {24, 24}, QColor::fromRgba(accent)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(title, 16, 600, "scaleOptionTitle"));
    texts->addWidget(label(subtitle, 13, 400, "scaleOptionSubtitle", &AppTheme::secondaryText));
    row->addLayout(texts, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(AppIcons::material("chevron_right", 24, QColor::fromRgba(kNeutral200)));
    row->addWidget(chevron);
    // The tile is one button, so its labels take no mouse events. This comes after the layout is
    // filled, as findChildren sees only labels that already have the tile as an ancestor.
    for (QLabel *child : findChildren<QLabel *>())
      child->setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this, [this] { update(); });
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  // Title and subtitle wrap, so a narrow tile needs more height; the column learns how much
  // through heightForWidth.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    QColor fill = theme.card;
    // The text colour is laid thinly over the card: alpha 30 of 255, about 12 %, while pressed and
    // 10, about 4 %, under the pointer. Pressed wins when both hold.
    if (underMouse() || isDown())
      fill = composite(QColor(theme.onSurface.red(), theme.onSurface.green(),
                              theme.onSurface.blue(), isDown() ? 30 : 10),
                       theme.card);
    // Keyboard focus shows in the border, since the tile paints itself and gets no focus frame
    // from the style.
    painter.setPen(QPen(hasFocus() ? QColor::fromRgba(kCanvasAccent) : theme.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

// An info icon beside a wrapping text. The object name goes to the text label, not to the row, so
// a caller can find the label and reach the whole row as its parent.
QWidget *hintRow(const QString &text, int iconSize, QRgb colour, const char *name) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(picture("assets/svgs/project/info_cirlce.svg", {iconSize, iconSize},
                            QColor::fromRgba(colour)),
                    0, Qt::AlignTop);
  QLabel *shown = label(text, 13, 500, name);
  // The given colour, shaded where the card needs it to stay readable.
  followTheme(shown, [shown, colour] {
    shown->setStyleSheet(
        QString("color: %1;")
            .arg(readableOn(QColor::fromRgba(colour), AppTheme::current().card).name()));
  });
  layout->addWidget(shown, 1);
  return row;
}

// A textColour of 0 stands for the theme's own text colour. Opaque black is 0xFF000000, so it does
// not clash with that.
QPushButton *outlinedButton(const QString &text, int height, int radius, QRgb textColour = 0) {
  auto *button = new QPushButton(text);
  button->setFixedHeight(height);
  button->setFont(appFont(15, 600));
  button->setCursor(Qt::PointingHandCursor);
  followTheme(button, [button, radius, textColour] {
    const AppTheme &theme = AppTheme::current();
    const QColor ink =
        textColour ? readableOn(QColor::fromRgba(textColour), theme.card) : theme.onSurface;
    // The two-string arg fills %1 and %2 in one go; the calls after it fill %3 with the radius and
    // %4 with the focus colour. Their order must follow the numbers.
    button->setStyleSheet(QString("QPushButton { background: transparent; color: %1; "
                                  "border: 1px solid %2; border-radius: %3px; }"
                                  "QPushButton:focus { border-color: %4; }")
                              .arg(ink.name(), theme.border.name())
                              .arg(radius)
                              .arg(QColor::fromRgba(kCanvasAccent).name()));
  });
  return button;
}

// Keeps the form's panel within 0.9 of the window's height.
void capHeight(QWidget *form, QWidget *context) {
  // Measured from the window at the time of the call: a height of 800 gives at most 720.
  form->setMaximumHeight(int(context->window()->height() * 0.9));
}

// The pointer is taken by value, so the coroutine holds its own copy, and a canvas already deleted
// reads as null. Failures derived from std::exception end in the log, as the caller does not wait
// for the task.
QCoro::Task<void> clearScaleLogged(QPointer<CanvasLocalNotifier> canvas) {
  try {
    if (canvas)
      co_await canvas->clearScale();
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[SCALE] reset failed: " + QString::fromUtf8(error.what());
  }
}

} // namespace

// One missing value is enough for false. The method sheet offers "Direct Ratio" only when this
// holds.
bool hasPdfGeometry(const std::optional<ProjectPage> &page) {
  return page && page->pdfPageIndex && page->pxPerPdfPoint && page->pdfPageWidthPts &&
         page->pdfPageHeightPts;
}

ModalOptions scaleModalOptions() {
  ModalOptions options;
  // Left and right only, 988 in all: a window 1440 wide would leave 452 between them.
  options.insetPadding = QMarginsF(494, 0, 494, 0);
  options.isScrollControlled = true;
  return options;
}

void openScaleSheet(QWidget *context, ScaleServices services) {
  // The cast gives both branches of the conditional one type; two unrelated sheet pointers would
  // not compile.
  QWidget *sheet = isScaleSet(services.session.canvas().state().scale)
                       ? static_cast<QWidget *>(new CurrentSetScaleSheet(services))
                       : new SetScaleOptionSheet(services);
  Methods::openAdaptiveModal(context, sheet, scaleModalOptions());
}

void openScaleNotSetView(QWidget *context, ScaleServices services) {
  ModalOptions options = scaleModalOptions();
  // The view paints its own card and shadow, so the modal must not put a background behind them.
  options.backgroundColor = QColor(Qt::transparent);
  Methods::openAdaptiveModal(context, new CanvasScaleNotSetView(services), options);
}

// The widget in beneath is closed together with the form once a scale has been accepted;
// cancelling closes the form alone.
void openScaleForm(QWidget *context, ScaleServices services, ScaleFormMode mode, QWidget *beneath) {
  auto *form = new SetCanvasScaleFormView(mode, services, beneath);
  QScrollArea *box = openScrollingSheet(context, form, scaleModalOptions());
  // The box, not the form: the form keeps its height and scrolls inside it.
  if (mode == ScaleFormMode::calibrateByPoints)
    capHeight(box, context);
}

// A locked sheet is for show: its tiles get no click handler, and a shield over everything takes
// the mouse, the close button included.
SetScaleOptionSheet::SetScaleOptionSheet(ScaleServices services, QWidget *parent, bool locked)
    : QWidget(parent) {
  setObjectName("setScaleOptionSheet");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 12, 20, 24);
  column->setSpacing(0);
  column->addWidget(new BottomSheetHandle, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  auto *header = new QHBoxLayout;
  header->addWidget(label("Set Scale", 20, 700, "sheetTitle"), 1);
  auto *close = roundButton("assets/svgs/shared/close.svg", "Close", 32);
  connect(close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  header->addWidget(close);
  column->addLayout(header);
  column->addSpacing(16);
  // Captures by reference, which is fine as it runs only inside this constructor. The click
  // handler outlives it and therefore copies services and mode.
  const auto addTile = [&](const char *asset, QRgb accent, const char *title, const char *subtitle,
                           ScaleFormMode mode, const char *anchor) {
    auto *tile = new ScaleOptionTile(asset, accent, title, subtitle);
    tile->setObjectName(anchor);
    column->addWidget(tile);
    if (!locked)
      connect(tile, &QAbstractButton::clicked, this,
              [this, services, mode] { openScaleForm(this, services, mode, this); });
    return tile;
  };
  m_points =
      addTile("assets/svgs/canvas/scale/calibrate_by_points.svg", kGreen, "Calibrate by Points",
              "Set scale using two endpoints of that dimension on the plan",
              ScaleFormMode::calibrateByPoints, "scale_points_option");
  // Looked at once, while the sheet is built, for the page active then.
  if (hasPdfGeometry(services.session.providers().activePage.value())) {
    column->addSpacing(16);
    m_ratio = addTile("assets/svgs/canvas/scale/direct_ratio.svg", kCanvasAccent, "Direct Ratio",
                      "Uses the stored raster DPI of this image. No clicks needed.",
                      ScaleFormMode::directRatio, "scale_ratio_option");
  }
  if (locked) {
    // An invisible cover that takes the presses, so nothing in or under the sheet reacts.
    m_shield = new PressShield(this);
    m_shield->raise();
  }
}

void SetScaleOptionSheet::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The shield is in no layout, so it is kept over the whole sheet by hand; it exists only on a
  // locked sheet.
  if (m_shield)
    m_shield->setGeometry(rect());
}

// The mode and the page's unit system decide the fields, both fixed here for the life of the form.
// Fields come from scaleFormFields and are kept in m_fields by kind, where validate and apply look
// them up.
SetCanvasScaleFormView::SetCanvasScaleFormView(ScaleFormMode mode, ScaleServices services,
                                               QWidget *beneath, QWidget *parent)
    : QWidget(parent), m_mode(mode),
      m_back(roundButton("assets/svgs/shared/chevron_left.svg", "Back", 32)),
      m_close(roundButton("assets/svgs/shared/close.svg", "Close", 32)),
      m_session(services.session), m_snackbar(services.snackbar), m_beneath(beneath),
      m_apply(new PrimaryButton("Set Scale")) {
  setObjectName("setCanvasScaleFormView");
  const auto &page = m_session.providers().activePage.value();
  // Without an active page the form is metric; validate then keeps the button disabled anyway.
  m_imperial = page && page->measurementSystem == MeasurementSystem::imperial;
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 24);
  column->setSpacing(0);
  auto *header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(m_back);
  header->addWidget(label(scaleFormTitle(mode), 20, 700, "sheetTitle"), 1);
  header->addWidget(m_close);
  // Both buttons do the same; showEvent leaves just one of them visible.
  for (QAbstractButton *button : {m_back, m_close})
    connect(button, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  m_back->hide(); // until shown on a phone
  column->addLayout(header);
  column->addSpacing(16);
  column->addWidget(hintRow(scaleFormHint(mode), 20, kNeutral300, "scaleFormHint"));
  column->addSpacing(24);

  for (const ScaleFormField &entry : scaleFormFields(mode, m_imperial)) {
    SuffixInput::Validator check;
    switch (entry.check) {
    case ScaleFieldCheck::requiredNumber:
      check = [](const QString &text) { return requiredNumber(text); };
      break;
    case ScaleFieldCheck::requiredText:
      check = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
          return QStringLiteral("Required");
        return std::nullopt;
      };
      break;
    case ScaleFieldCheck::majorOrMinor:
      // Looks the minor field up when called, because it may not have been made yet at this point
      // of the loop. An empty major value passes if the minor one is filled: nothing and "6" is
      // accepted, two blanks are not.
      check = [this](const QString &text) -> std::optional<QString> {
        const SuffixInput *minor = field(ScaleField::realMinor);
        if (text.trimmed().isEmpty() && (!minor || minor->text().trimmed().isEmpty()))
          return QStringLiteral("Enter a value");
        return std::nullopt;
      };
      break;
    // The validator stays an empty function.
    case ScaleFieldCheck::none:
      break;
    }
    // A gap goes between fields, not before the first.
    if (!m_fields.empty())
      column->addSpacing(16);
    column->addWidget(label(entry.label, 14, 600, "scaleFieldLabel"));
    column->addSpacing(6);
    // The drawing side starts at "1"; the other fields start empty.
    auto *input =
        new SuffixInput(entry.field == ScaleField::drawing ? "1" : "", entry.hint, entry.suffix,
                        entry.acceptsDecimal, entry.acceptsFraction, std::move(check), entry.label);
    m_fields[entry.field] = input;
    column->addWidget(input);
    connect(input, &SuffixInput::textChanged, this, &SetCanvasScaleFormView::validate);
    connect(input, &SuffixInput::focusLost, this, &SetCanvasScaleFormView::validate);
    if (entry.field == ScaleField::minor && m_imperial) {
      auto *warning = hintRow("", 16, kWarning, "scaleRollupWarning");
      // hintRow gives its name to the text label, so this finds the label inside the row.
      m_warning = warning->findChild<QLabel *>("scaleRollupWarning");
      column->addSpacing(8);
      column->addWidget(warning);
      // The row is hidden rather than the label, so that the icon goes with the text. validate
      // shows it when there is something to warn of.
      warning->hide();
    }
  }

  // Only this mode has a preview, so validate touches the box and its value only in this mode.
  if (mode == ScaleFormMode::calibrateByPoints) {
    m_previewBox = new QWidget;
    m_previewBox->setObjectName("scaleReferencePreview");
    // Has the background from the style sheet painted on a plain widget.
    m_previewBox->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_previewBox);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    QLabel *caption = label("Reference length", 14, 500, "scalePreviewCaption");
    caption->setWordWrap(false);
    row->addWidget(caption);
    m_previewValue = label("", 14, 600, "scalePreviewValue");
    m_previewValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_previewValue, 1);
    followTheme(m_previewBox, [this, caption] {
      const AppTheme &theme = AppTheme::current();
      // The caption's colour is worked out against this same background, so the two must be set
      // together.
      const QColor background = theme.isDark ? theme.card : QColor::fromRgba(kPreviewLight);
      // The id selector keeps the background from spreading to the labels inside the box.
      m_previewBox->setStyleSheet(
          QString("#scaleReferencePreview { background: %1; border-radius: 12px; }")
              .arg(background.name()));
      caption->setStyleSheet(
          QString("color: %1;").arg(readableOn(QColor::fromRgba(kNeutral300), background).name()));
    });
    column->addSpacing(16);
    column->addWidget(m_previewBox);
  }

  column->addSpacing(24);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  QPushButton *cancel = outlinedButton("Cancel", 56, 14);
  cancel->setFixedWidth(128);
  connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::pop(this); });
  buttons->addWidget(cancel);
  m_apply->setFixedHeight(56);
  m_apply->setAccessibleName("Set Scale");
  connect(m_apply, &QPushButton::clicked, this, &SetCanvasScaleFormView::apply);
  buttons->addWidget(m_apply, 1);
  column->addLayout(buttons);
  column->addStretch();
  // Comes last because it reads the fields and the preview box built above; it puts the button and
  // the preview into their first state.
  validate();
}

// Null when the mode or unit system has no such field. Callers that use the result unchecked must
// know that the field exists, as apply does by asking for the fraction only in imperial units.
SuffixInput *SetCanvasScaleFormView::field(ScaleField field) const {
  const auto found = m_fields.find(field);
  return found == m_fields.end() ? nullptr : found->second;
}

void SetCanvasScaleFormView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Read on showing rather than in the constructor, since the form has its place in a window only
  // by then.
  const bool phone = layoutAround(this).formFactor == DeviceFormFactor::phone;
  m_back->setVisible(phone);
  m_close->setVisible(!phone);
}

// Runs on each edit and each loss of focus. It settles m_valid, the button, and for the two-point
// mode the preview and the warning; apply relies on m_valid later.
void SetCanvasScaleFormView::validate() {
  const auto text = [this](ScaleField which) {
    const SuffixInput *input = field(which);
    // A field the form lacks reads as empty, so the sums below need no case for metric forms.
    return input ? input->text() : QString();
  };
  bool valid = m_session.providers().activePage.value().has_value();
  for (const auto &[which, input] : m_fields)
    valid = valid && input->isValid();
  if (m_mode == ScaleFormMode::calibrateByPoints) {
    const double total = byPointsTotalFeet(text(ScaleField::major), text(ScaleField::minor),
                                           text(ScaleField::fraction), m_imperial);
    // Fields that pass one by one can still add up to nothing, and a reference length of zero
    // gives no scale. The preview is hidden in that case too.
    valid = valid && total > 0;
    m_previewBox->setVisible(total > 0);
    if (total > 0)
      m_previewValue->setText(referencePreviewText(total, m_imperial));
    // Made only in imperial forms with a minor field, hence the test.
    if (m_warning) {
      const auto warning = inchesRollupWarning(text(ScaleField::major), text(ScaleField::minor),
                                               text(ScaleField::fraction));
      m_warning->setText(warning.value_or(QString()));
      // The parent is the hint row, so icon and text come and go together.
      m_warning->parentWidget()->setVisible(warning.has_value());
    }
  }
  m_valid = valid;
  m_apply->setEnabled(valid);
}

void SetCanvasScaleFormView::apply() {
  bool passes = true;
  // validate stands left of the && so that it runs on every field. The other way round, the first
  // failure would keep the remaining fields from being checked.
  for (const auto &[which, input] : m_fields)
    passes = input->validate() && passes;
  // m_valid adds what no single field can tell: that a page is active and the reference length is
  // above zero.
  if (!passes || !m_valid)
    return;
  if (m_mode == ScaleFormMode::directRatio) {
    applyDirectRatio();
    return;
  }
  const double total =
      byPointsTotalFeet(field(ScaleField::major)->text(), field(ScaleField::minor)->text(),
                        m_imperial ? field(ScaleField::fraction)->text() : QString(), m_imperial);
  const FeetSplit split = splitFeet(total);
  qCDebug(lcCanvas).noquote() << "[SCALE] reference " + trimZeros(total) + " ft -> " +
                                     QString::number(split.feet) + " ft, " +
                                     QString::number(split.inches) +
                                     " in, frac=" + QString::number(split.fraction);
  // The imperial fraction goes along twice, as typed and as a number; metric forms pass no text
  // for it.
  m_session.canvas().startUniformScaleMode(
      split.feet,
      m_imperial ? std::optional(field(ScaleField::fraction)->text().trimmed()) : std::nullopt,
      split.inches, split.fraction);
  closeModalStack();
}

void SetCanvasScaleFormView::applyDirectRatio() {
  // Leaves the form open on each early return, so the user can correct the input or cancel.
  const FileConversionState &file = m_session.fileProcessing().state();
  if (!file.background) {
    m_snackbar.show("No raster image loaded.");
    return;
  }
  const QString drawingText = field(ScaleField::drawing)->text();
  const double drawing = parseDrawingInches(drawingText, m_imperial);
  const double real = parseMajorMinorToFeet(field(ScaleField::realMajor)->text(),
                                            field(ScaleField::realMinor)->text(), m_imperial);
  // Written as a negated comparison so that NaN is turned away as well, which a test for <= 0
  // would let through.
  if (!(drawing > 0) || !(real > 0))
    return;
  const ImageBackground &background = *file.background;
  // Height comes before width in both pairs, first the image's and then the background's; pills
  // makes the same call with 1 and 1.
  const double feetPerUnit =
      directRatioFeetPerUnit(drawing, real, background.image.height(), background.image.width(),
                             background.height, background.width, background.pixelRatio);
  const auto &page = m_session.providers().activePage.value();
  std::optional<QSizeF> sheet;
  // The geometry may belong to another page, so its size is used only when the ids match and both
  // sides are above zero. Otherwise the canvas gets no sheet size.
  if (file.pageGeometry && page && file.pageGeometry->pageId == page->uid &&
      file.pageGeometry->orientedWidthPts > 0 && file.pageGeometry->orientedHeightPts > 0)
    sheet = QSizeF(file.pageGeometry->orientedWidthPts, file.pageGeometry->orientedHeightPts);
  Scale scale;
  scale.uniformFactor = feetPerUnit;
  scale.unit = MeasurementUnit::feet;
  // The label takes the drawing value as typed, not the parsed number.
  m_session.canvas().applyDirectUniformScale(scale, sheet,
                                             directRatioLabel(drawingText, real, m_imperial));
  closeModalStack();
}

// The form and what it was opened from; the canvas is then free for the two clicks.
void SetCanvasScaleFormView::closeModalStack() {
  // Copied to a local first: popping the form may delete it, and its members could not be read
  // afterwards. As a QPointer the copy turns null if the lower sheet goes too.
  const QPointer<QWidget> beneath = m_beneath;
  ModalOverlay::pop(this);
  if (beneath)
    ModalOverlay::pop(beneath);
}

CurrentSetScaleSheet::CurrentSetScaleSheet(ScaleServices services, QWidget *parent)
    : QWidget(parent), m_session(services.session), m_pills(new QVBoxLayout),
      m_reset(outlinedButton("Reset Scale", 48, 12, kRed)) {
  setObjectName("currentSetScaleSheet");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 12, 20, 12);
  column->setSpacing(0);
  column->addWidget(new BottomSheetHandle, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  auto *header = new QHBoxLayout;
  header->setSpacing(8);
  auto *back = roundButton("assets/svgs/shared/chevron_left.svg", "Back", 32);
  connect(back, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  header->addWidget(back);
  header->addWidget(label("Scale", 20, 700, "sheetTitle"), 1);
  column->addLayout(header);
  column->addSpacing(24);
  m_pills->setSpacing(8);
  column->addLayout(m_pills);
  column->addSpacing(42);
  m_reset->setFixedWidth(160);
  // Does not touch the sheet itself. When the scale is cleared, the canvas reports a new state,
  // refresh finds no pills and closes the sheet.
  connect(m_reset, &QPushButton::clicked, this,
          [this] { clearScaleLogged(QPointer<CanvasLocalNotifier>(&m_session.canvas())); });
  column->addWidget(m_reset, 0, Qt::AlignLeft);
  connect(&m_session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CurrentSetScaleSheet::refresh);
  // Fills the pills for the first time. The sheet is not in a modal yet, one more reason for
  // refresh to put off closing.
  refresh();
}

// Works the pills out anew from the canvas state on each call, so refresh and pillTexts cannot
// differ for the same state.
std::vector<ScalePill> CurrentSetScaleSheet::pills() const {
  // One drawing inch to one foot on the open raster, to read a direct ratio back as entered.
  std::optional<double> oneToOne;
  // Without a raster this stays empty, and the pills are made without the reference value.
  if (const auto &background = m_session.fileProcessing().state().background)
    oneToOne =
        directRatioFeetPerUnit(1, 1, background->image.height(), background->image.width(),
                               background->height, background->width, background->pixelRatio);
  const auto &page = m_session.providers().activePage.value();
  // No active page counts as imperial here, while the form treats it as metric.
  return currentScalePills(m_session.canvas().state().scale, oneToOne,
                           !page || page->measurementSystem == MeasurementSystem::imperial);
}

QStringList CurrentSetScaleSheet::pillTexts() const {
  QStringList texts;
  for (const ScalePill &pill : pills())
    texts << pill.label + " " + pill.value;
  return texts;
}

// Rebuilds the whole list on each change of the canvas state; nothing in the rows needs to be
// kept.
void CurrentSetScaleSheet::refresh() {
  const auto pills = this->pills();
  if (pills.empty()) {
    // Nothing to show: the sheet closes once the current event is done.
    if (!m_closing) {
      // More state changes can arrive before the timer fires; the flag keeps them from asking for
      // a second pop, which could hit another modal.
      m_closing = true;
      // With the sheet as context the call is dropped if the sheet is deleted first.
      QTimer::singleShot(0, this, [this] { ModalOverlay::pop(this); });
    }
    return;
  }
  // The layout gives up the item but the item does not own its widget, so each is deleted on its
  // own.
  while (QLayoutItem *item = m_pills->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const ScalePill &pill : pills) {
    auto *box = new RoundedCard(16, false);
    box->setObjectName("scalePill");
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 16, 12, 16);
    row->setSpacing(12);
    row->addWidget(picture("assets/svgs/shared/check_rounded.svg", {24, 24}));
    QLabel *name = label(pill.label, 15, 500, "scalePillLabel");
    name->setWordWrap(false);
    row->addWidget(name);
    row->addStretch();
    QLabel *value = label(pill.value, 15, 500, "scalePillValue");
    value->setWordWrap(false);
    row->addWidget(value);
    m_pills->addWidget(box);
  }
}

CanvasScaleNotSetView::CanvasScaleNotSetView(ScaleServices services, QWidget *parent)
    : QWidget(parent), m_setScale(new PrimaryButton("Set Scale")) {
  setObjectName("canvasScaleNotSetView");
  followTheme(this, [this] { update(); });
  auto *column = new QVBoxLayout(this);
  // The widget is larger than the card it shows, by the shadow's margins on each side, so these
  // are added to the card's inner padding.
  column->setContentsMargins(QMargins(24, 12, 24, 24) + kPromptShadow.margins());
  column->setSpacing(0);
  column->addWidget(new BottomSheetHandle, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  column->addWidget(picture("assets/svgs/canvas/scale/fill_ruler.svg", {48, 48}), 0,
                    Qt::AlignHCenter);
  column->addSpacing(16);
  QLabel *title = label("Scale not set", 20, 700, "sheetTitle");
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  column->addSpacing(8);
  QLabel *body = label("Before you can perform measurements, you must set both horizontal and "
                       "vertical scales. To learn more about setting these scales, watch "
                       "tutorial video.",
                       15, 400, "scaleNotSetText", &AppTheme::secondaryText);
  body->setAlignment(Qt::AlignHCenter);
  // A plain label has no line height setting, so the text is wrapped in a paragraph that QLabel
  // recognises as rich text. It reads the text set above and must come after it.
  body->setText("<p style='line-height:140%'>" + body->text() + "</p>");
  column->addWidget(body);
  column->addSpacing(24);
  m_setScale->setAccessibleName("Set Scale");
  connect(m_setScale, &QPushButton::clicked, this, [this, services] {
    // Passes itself as the widget beneath, so the prompt closes with the form once the length is
    // accepted.
    openScaleForm(this, services, ScaleFormMode::calibrateByPoints, this);
  });
  column->addWidget(m_setScale);
  m_close = roundButton("assets/svgs/shared/close.svg", "Close", 32);
  // Kept out of the layout, as it floats over the card's corner; resizeEvent places it.
  m_close->setParent(this);
  connect(m_close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
}

void CanvasScaleNotSetView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  m_close->resize(m_close->sizeHint());
  const QMargins shadow = kPromptShadow.margins();
  // Counted from the visible card, not the widget: 20 in from its right edge and 28 down from its
  // top. With a widget 400 wide, a right shadow margin of 18 and a button of 32, x is 400 - 18 -
  // 20 - 32 = 330.
  m_close->move(width() - shadow.right() - 20 - m_close->width(), shadow.top() + 28);
  m_close->raise();
}

void CanvasScaleNotSetView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // The modal behind is transparent, so what is painted here is the prompt's only background.
  kPromptShadow.paint(painter, rect());
}

} // namespace tavrin
