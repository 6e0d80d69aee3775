/*
 * Edits one note held as a value, m_note. A control's handler copies the current config with one
 * field changed and hands it to updateConfig, which stores it, redraws the controls through
 * refresh and emits the result. The host can push a note in through setMeasurement, which redraws
 * without emitting. Refresh writes to the controls with signals blocked or through setters their
 * handlers don't listen to, so showing a value does not count as editing it. Saving and deleting
 * are coroutines supplied by the host, each with its own busy flag.
 */
#include "canvas/ui/note_side_panel.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "canvas/model/measurement_annotation_rules.h"
#include "canvas/ui/measurement_panel_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin {

namespace {

const char *const kHint = "enter note content";

// The note box as the canvas shows it.
class NotePreview : public QWidget {
public:
  // The panel is still being constructed when this runs, so the reference is just stored here; the
  // note is first read when painting.
  explicit NotePreview(const NoteSidePanel &panel) : m_panel(panel) {
    setMinimumHeight(110);
    setAccessibleName(QStringLiteral("Note preview"));
  }

protected:
  // Reads the panel's current config on each paint and keeps no copy, so a repaint is enough to
  // show an edit.
  void paintEvent(QPaintEvent *) override {
    const auto &config = m_panel.measurement().noteConfig;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the antialiased border from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor background = config.showBackground ? config.backgroundColor
                                              : AppTheme::current().surface;
    // A hidden background still gets a box here, in the theme's surface colour at 85 %, so the
    // preview keeps its outline and a ground to read the text on.
    background.setAlphaF(config.showBackground ? config.backgroundOpacity : 0.85);
    painter.setPen(QPen(AppTheme::current().border, 1));
    painter.setBrush(background);
    painter.drawRoundedRect(box, 8, 8);
    const bool empty = config.content.isEmpty();
    // Hidden text leaves the bare box. An empty note passes this test even with its text hidden,
    // so the hint is drawn either way.
    if (!config.showContent && !empty)
      return;
    QColor ink = empty ? AppTheme::current().hint : config.textColor;
    // The hint keeps its theme colour as it is; the note's text opacity applies to real content.
    if (!empty)
      ink.setAlphaF(config.textOpacity);
    QFont font = appFont(int(std::lround(config.fontSize)), 500);
    painter.setFont(font);
    painter.setPen(ink);
    // Any value other than "center" or "right" is drawn left-aligned.
    const Qt::Alignment align = config.textAlign == "center"  ? Qt::AlignHCenter
                                : config.textAlign == "right" ? Qt::AlignRight
                                                              : Qt::AlignLeft;
    QTextOption option(align | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(box.adjusted(12, 10, -12, -10), empty ? QString(kHint) : config.content,
                     option);
  }

private:
  const NoteSidePanel &m_panel;
};

QToolButton *textToggle(const QString &name) {
  auto *button = new QToolButton;
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAccessibleName(name);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QToolButton *iconButton(const QString &name, const QString &material) {
  auto *button = new QToolButton;
  button->setAccessibleName(name);
  button->setToolTip(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoRaise(true);
  button->setIconSize({18, 18});
  followTheme(button, [button, material] {
    button->setIcon(AppIcons::material(material, 18, AppTheme::current().onSurface));
  });
  return button;
}

} // namespace

// Builds the controls, lays them out, then connects them. The closing refresh fills in what is
// left blank until then: slider positions, percentages, swatch colours, toggle captions and the
// checked alignment.
NoteSidePanel::NoteSidePanel(CanvasMeasurement note, QWidget *parent)
    : QWidget(parent), m_note(std::move(note)), m_card(new MeasurementPanelCard(this)),
      m_preview(new NotePreview(*this)), m_delete(new QToolButton), m_content(new QPlainTextEdit),
      m_backgroundColor(new ColorSwatchButton(QStringLiteral("Note color"), {42, 28}, 8)),
      m_backgroundToggle(textToggle(QStringLiteral("Show or hide the note background"))),
      m_backgroundOpacity(panelSlider(QStringLiteral("Background opacity"), 0, 100)),
      m_backgroundOpacityText(new QLabel),
      m_textColor(new ColorSwatchButton(QStringLiteral("Text color"), {42, 28}, 8)),
      m_textToggle(textToggle(QStringLiteral("Show or hide the note text"))),
      m_textOpacity(panelSlider(QStringLiteral("Text opacity"), 0, 100)), m_textOpacityText(new QLabel),
      m_sizeDown(iconButton(QStringLiteral("Smaller text"), QStringLiteral("remove"))),
      m_sizeText(new QLabel),
      m_sizeUp(iconButton(QStringLiteral("Larger text"), QStringLiteral("add"))),
      m_preset(new QComboBox) {
  setAccessibleName(QStringLiteral("New note"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_card);

  auto *head = new QHBoxLayout(m_card->header());
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(panelTitle(QStringLiteral("New note"), 16, 700));
  head->addStretch();
  m_delete->setAutoRaise(true);
  m_delete->setToolTip(QStringLiteral("Delete note"));
  m_delete->setAccessibleName(QStringLiteral("Delete note"));
  m_delete->setCursor(Qt::PointingHandCursor);
  m_delete->setIconSize({18, 18});
  followTheme(m_delete, [this] {
    m_delete->setIcon(AppIcons::svg("assets/svgs/project/delete.svg", {18, 18},
                                    AppTheme::current().errorText));
  });
  head->addWidget(m_delete);
  auto *close = panelCloseButton();
  head->addWidget(close);
  connect(close, &QToolButton::clicked, this, &NoteSidePanel::cancelled);
  connect(m_card->header(), &PanelDragHeader::dragStarted, this, &NoteSidePanel::dragStarted);
  connect(m_card->header(), &PanelDragHeader::dragMoved, this, &NoteSidePanel::dragMoved);
  connect(m_card->header(), &PanelDragHeader::dragEnded, this, &NoteSidePanel::dragEnded);

  auto *body = m_card->body();
  body->addWidget(m_preview);
  body->addWidget(panelTitle(QStringLiteral("Note content")));
  m_content->setPlaceholderText(kHint);
  m_content->setAccessibleName(QStringLiteral("Note content"));
  m_content->setFixedHeight(84);
  // Set before textChanged is connected further down, so loading the note's own text does not
  // report an edit.
  m_content->setPlainText(m_note.noteConfig.content);
  body->addWidget(m_content);
  body->addWidget(colorRow(QStringLiteral("Note color"), m_backgroundColor, m_backgroundToggle));
  body->addWidget(
      sliderRow(QStringLiteral("Background opacity"), m_backgroundOpacity, m_backgroundOpacityText));
  body->addWidget(colorRow(QStringLiteral("Text color"), m_textColor, m_textToggle));
  body->addWidget(sliderRow(QStringLiteral("Text opacity"), m_textOpacity, m_textOpacityText));

  auto *sizeRow = new QHBoxLayout;
  sizeRow->addWidget(panelTitle(QStringLiteral("Text size")));
  sizeRow->addStretch();
  sizeRow->addWidget(m_sizeDown);
  m_sizeText->setMinimumWidth(44);
  m_sizeText->setAlignment(Qt::AlignCenter);
  sizeRow->addWidget(m_sizeText);
  sizeRow->addWidget(m_sizeUp);
  // The second argument is the id stored with the entry: refresh looks it up with findData and the
  // handler passes it to withPreset. The first is just the label, so it can be reworded freely.
  m_preset->addItem(QStringLiteral("Small"), QStringLiteral("small"));
  m_preset->addItem(QStringLiteral("Medium"), QStringLiteral("medium"));
  m_preset->addItem(QStringLiteral("Large"), QStringLiteral("large"));
  m_preset->setAccessibleName(QStringLiteral("Text size preset"));
  sizeRow->addWidget(m_preset);
  body->addLayout(sizeRow);

  auto *alignRow = new QHBoxLayout;
  alignRow->addWidget(panelTitle(QStringLiteral("Text Alignment")));
  alignRow->addStretch();
  const std::pair<const char *, const char *> aligns[] = {
      {"left", "format_align_left"}, {"center", "format_align_center"},
      {"right", "format_align_right"}};
  for (const auto &[value, icon] : aligns) {
    auto *button = iconButton(QStringLiteral("Align %1").arg(value), icon);
    button->setCheckable(true);
    // Refresh compares this property with the config to decide which button is checked, so it must
    // hold the same string that the click handler stores.
    button->setProperty("align", QString(value));
    // Listens to clicked, which setChecked does not emit. Clicking the button that is already
    // checked would uncheck it, but the refresh inside updateConfig checks it again.
    connect(button, &QToolButton::clicked, this, [this, align = QString(value)] {
      updateConfig(m_note.noteConfig.copyWith({.textAlign = align}));
    });
    alignRow->addWidget(button);
    m_align.push_back(button);
  }
  body->addLayout(alignRow);
  body->addStretch();
  m_card->addFooter();

  // The signal can also come without a change of text, for instance on formatting; the comparison
  // stops such a case from being emitted as an edit.
  connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
    if (m_content->toPlainText() != m_note.noteConfig.content)
      updateConfig(m_note.noteConfig.copyWith({.content = m_content->toPlainText()}));
  });
  // The new state is the opposite of the note's, not of the button's. Colour and opacity stay in
  // the config while the background is hidden, so showing it again brings them back.
  connect(m_backgroundToggle, &QToolButton::clicked, this, [this] {
    updateConfig(m_note.noteConfig.copyWith({.showBackground = !m_note.noteConfig.showBackground}));
  });
  connect(m_textToggle, &QToolButton::clicked, this, [this] {
    updateConfig(m_note.noteConfig.copyWith({.showContent = !m_note.noteConfig.showContent}));
  });
  // The slider counts whole percents and the config a fraction: 35 is stored as 0.35, and refresh
  // turns that back into 35.
  connect(m_backgroundOpacity, &QSlider::valueChanged, this, [this](int value) {
    updateConfig(m_note.noteConfig.copyWith({.backgroundOpacity = value / 100.0}));
  });
  connect(m_textOpacity, &QSlider::valueChanged, this, [this](int value) {
    updateConfig(m_note.noteConfig.copyWith({.textOpacity = value / 100.0}));
  });
  // The callback copies the note's config when a colour arrives, not when the picker opens, so
  // edits made in between are kept.
  connect(m_backgroundColor, &ColorSwatchButton::clicked, this, [this] {
    pickPanelColor(m_backgroundColor, m_backgroundColor->color(), [this](QColor color) {
      updateConfig(m_note.noteConfig.copyWith({.backgroundColor = color}));
    });
  });
  connect(m_textColor, &ColorSwatchButton::clicked, this, [this] {
    pickPanelColor(m_textColor, m_textColor->color(),
                   [this](QColor color) { updateConfig(m_note.noteConfig.copyWith({.textColor = color})); });
  });
  connect(m_sizeDown, &QToolButton::clicked, this,
          [this] { updateConfig(NoteEditRules::steppedFontSize(m_note.noteConfig, -1)); });
  connect(m_sizeUp, &QToolButton::clicked, this,
          [this] { updateConfig(NoteEditRules::steppedFontSize(m_note.noteConfig, +1)); });
  // Unlike currentIndexChanged, activated comes from the user's choice alone, so the index set in
  // refresh does not apply a preset.
  connect(m_preset, &QComboBox::activated, this, [this](int index) {
    updateConfig(NoteEditRules::withPreset(m_note.noteConfig, m_preset->itemData(index).toString()));
  });
  connect(m_card->cancelButton(), &QPushButton::clicked, this, &NoteSidePanel::cancelled);
  // Refresh goes along as a callback because the flag does not show by itself: it is refresh that
  // turns m_saving into the button's loading state.
  connect(m_card->saveButton(), &QPushButton::clicked, this, [this] {
    runDetached(whileBusy(this, m_saving, [this] { refresh(); }, m_onSave),
                QStringLiteral("Saving the note"));
  });
  connect(m_delete, &QToolButton::clicked, this, [this] {
    runDetached(whileBusy(this, m_deleting, [this] { refresh(); }, m_onDelete),
                QStringLiteral("Deleting the note"));
  });
  refresh();
}

// Takes over the host's note without emitting changed. A focused text field keeps what it shows,
// since setPlainText would throw away the cursor position and undo history under the user's hands;
// the other controls follow at once.
void NoteSidePanel::setMeasurement(const CanvasMeasurement &note) {
  m_note = note;
  if (!m_content->hasFocus() && m_content->toPlainText() != note.noteConfig.content) {
    // Keeps the host's text from returning as a user edit. The field may hand text back slightly
    // altered, "\r\n" as "\n" for example, and the handler's comparison would then see a
    // difference.
    const QSignalBlocker blocker(m_content);
    m_content->setPlainText(note.noteConfig.content);
  }
  refresh();
}

// The single way in for edits made with the controls. The note is stored and shown before the
// signal goes out, so a listener that reads measurement() or calls setMeasurement finds the panel
// up to date.
void NoteSidePanel::updateConfig(const CanvasMeasurementNoteConfig &config) {
  m_note = NoteEditRules::withConfig(m_note, config);
  refresh();
  emit changed(m_note);
}

// Brings the controls in line with m_note and the busy flags. The text field is left out on
// purpose: it is written in the constructor and in setMeasurement, and rewriting it after each
// keystroke would move the cursor.
void NoteSidePanel::refresh() {
  const auto &config = m_note.noteConfig;
  const auto eye = [](QToolButton *button, bool shown) {
    button->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    const QColor ink = AppTheme::current().onSurface;
    // The assets hold no closed eye; the symbol font's stands in.
    button->setIcon(shown ? QIcon(AppIcons::svg("assets/svgs/calculator/eye_open.svg", {18, 18}, ink))
                          : QIcon(AppIcons::material("visibility_off", 18, ink)));
  };
  eye(m_backgroundToggle, config.showBackground);
  eye(m_textToggle, config.showContent);
  m_backgroundColor->setColor(config.backgroundColor);
  m_textColor->setColor(config.textColor);
  const auto setSlider = [](QSlider *slider, QLabel *text, double value) {
    // Without the blocker a stored 0.333 would set the slider to 33, whose valueChanged would
    // write 0.33 into the note and emit an edit nobody made.
    const QSignalBlocker blocker(slider);
    slider->setValue(int(std::lround(value * 100)));
    text->setText(QString::number(std::lround(value * 100)) + "%");
  };
  setSlider(m_backgroundOpacity, m_backgroundOpacityText, config.backgroundOpacity);
  setSlider(m_textOpacity, m_textOpacityText, config.textOpacity);
  // Rounded for display alone: a size of 14.6 reads "15 px" and stays 14.6 in the note.
  m_sizeText->setText(QString::number(std::lround(config.fontSize)) + " px");
  {
    const QSignalBlocker blocker(m_preset);
    // findData answers -1 for a preset that is not in the list; the box then shows the first
    // entry, "Small", and the note keeps its value.
    m_preset->setCurrentIndex(std::max(0, m_preset->findData(config.textSizePreset)));
  }
  // The buttons form no exclusive group, so this loop is what keeps at most one checked. An
  // unknown alignment leaves them all unchecked.
  for (auto *button : m_align)
    button->setChecked(button->property("align").toString() == config.textAlign);
  m_card->saveButton()->setLoading(m_saving);
  m_delete->setEnabled(!m_deleting);
  m_preview->update();
}

} // namespace tavrin
