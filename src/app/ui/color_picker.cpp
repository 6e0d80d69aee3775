#include "app/ui/color_picker.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

struct NamedColour {
  const char *name;
  QRgb rgb;
};

// The touch picker's swatches: the full-strength hues of the Material palette, then brown, the
// greys, black and white.
constexpr NamedColour kSwatches[] = {
    {"Red", 0xFFF44336},         {"Pink", 0xFFE91E63},        {"Purple", 0xFF9C27B0},
    {"Deep purple", 0xFF673AB7}, {"Indigo", 0xFF3F51B5},      {"Blue", 0xFF2196F3},
    {"Light blue", 0xFF03A9F4},  {"Cyan", 0xFF00BCD4},        {"Teal", 0xFF009688},
    {"Green", 0xFF4CAF50},       {"Light green", 0xFF8BC34A}, {"Lime", 0xFFCDDC39},
    {"Yellow", 0xFFFFEB3B},      {"Amber", 0xFFFFC107},       {"Orange", 0xFFFF9800},
    {"Deep orange", 0xFFFF5722}, {"Brown", 0xFF795548},       {"Grey", 0xFF9E9E9E},
    {"Blue grey", 0xFF607D8B},   {"Black", 0xFF000000},       {"White", 0xFFFFFFFF},
};

constexpr int kSwatchGap = 8;
constexpr int kSwatchDot = 32; // the colour's circle inside the touch target

// The room a dialog's content has on this window, less the content's side margins.
struct DialogRoom {
  int side;  // the content's left and right margin
  int width; // what is left for the content
};

DialogRoom dialogRoom(const QWidget *context) {
  const LayoutSpec layout = layoutAround(context);
  const DialogGeometry dialog = dialogGeometry(layout);
  const double windowWidth = layout.size.width();
  const int room = int(std::min(dialog.maxWidth.value_or(windowWidth),
                                windowWidth - dialog.inset.left() - dialog.inset.right()));
  const int side = room < 400 ? 16 : 24;
  return {side, room - 2 * side};
}

QLabel *pickerTitle() {
  auto *title = new QLabel("Select color");
  title->setFont(appFont(20, 700));
  return title;
}

// One colour of the touch picker: a touch-sized target with the colour's circle, ringed while
// chosen.
class ColourSwatch : public QAbstractButton {
public:
  ColourSwatch(const QString &name, QColor colour, QWidget *parent = nullptr)
      : QAbstractButton(parent), m_colour(colour) {
    setCheckable(true);
    setFixedSize(int(kMinTouchTarget), int(kMinTouchTarget));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(name);
    // Read as a radio button of the set; named after, as its interface is made first.
    makeAccessiblePress(
        this, name, [this] { click(); }, QAccessible::RadioButton, [this] { return isChecked(); });
    setAccessibleName(name);
    setAccessibleDescription(colour.name(QColor::HexRgb).toUpper());
    followTheme(this, [this] { update(); });
  }
  QColor colour() const { return m_colour; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    const QPointF centre = QRectF(rect()).center();
    if (isChecked() || hasFocus()) {
      painter.setPen(QPen(theme.accentText, 2.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(centre, width() / 2.0 - 2, height() / 2.0 - 2);
    }
    // A thin edge keeps white visible on a light card and black on a dark one.
    painter.setPen(QPen(theme.border, 1));
    painter.setBrush(m_colour);
    painter.drawEllipse(centre, kSwatchDot / 2.0, kSwatchDot / 2.0);
  }

private:
  QColor m_colour;
};

// The phone's and the tablet's picker: swatches to tap, and touch-sized Cancel and Select.
QWidget *touchPicker(QWidget *context, QColor initial) {
  const DialogRoom room = dialogRoom(context);
  auto *content = new QWidget;
  content->setObjectName("colorPicker");
  content->setAccessibleName("Select color");
  auto *layout = new QVBoxLayout(content);
  layout->setContentsMargins(room.side, 20, room.side, 20);
  layout->setSpacing(16);
  layout->addWidget(pickerTitle());

  auto *swatches = new QWidget;
  swatches->setAccessibleName("Colors");
  auto *grid = new QGridLayout(swatches);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(kSwatchGap);
  const int columns = std::max(1, (room.width + kSwatchGap) / (int(kMinTouchTarget) + kSwatchGap));
  auto *group = new QButtonGroup(content);
  std::vector<std::pair<QString, QColor>> colours;
  const QColor current = QColor::fromRgb(initial.rgb()); // the swatches are opaque
  const bool listed = std::any_of(std::begin(kSwatches), std::end(kSwatches),
                                  [&](const NamedColour &c) { return QColor(c.rgb) == current; });
  // A colour of its own (set elsewhere, or by default) stays at hand as the first swatch.
  if (!listed)
    colours.emplace_back("Current color", current);
  for (const NamedColour &c : kSwatches)
    colours.emplace_back(c.name, QColor(c.rgb));
  for (std::size_t i = 0; i < colours.size(); ++i) {
    auto *swatch = new ColourSwatch(colours[i].first, colours[i].second);
    swatch->setChecked(colours[i].second == current);
    group->addButton(swatch);
    grid->addWidget(swatch, int(i) / columns, int(i) % columns);
  }
  grid->setColumnStretch(columns, 1);
  layout->addWidget(swatches);

  auto *actions = new QHBoxLayout;
  actions->setSpacing(12);
  auto *cancel = new QPushButton("Cancel");
  cancel->setProperty("variant", "outlined");
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFixedHeight(PrimaryButton::kDefaultHeight);
  auto *select = new PrimaryButton("Select");
  actions->addWidget(cancel, 1);
  actions->addWidget(select, 1);
  layout->addLayout(actions);
  QObject::connect(cancel, &QPushButton::clicked, content,
                   [content] { ModalOverlay::pop(content); });
  QObject::connect(select, &QPushButton::clicked, content, [content, group, initial] {
    const auto *chosen = static_cast<ColourSwatch *>(group->checkedButton());
    ModalOverlay::pop(content, chosen ? chosen->colour() : initial);
  });
  return content;
}

// Where the whole picker is wider than the dialog can be, only the spectrum, the lightness bar and
// the number fields show: the basic and custom swatches and their buttons go.
void keepToTheSpectrum(QColorDialog &picker) {
  static const QStringList kKept{"QColorPicker", "QColorLuminancePicker", "QColorShower",
                                 "QDialogButtonBox"};
  for (QWidget *part : picker.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!kKept.contains(part->metaObject()->className()))
      part->hide();
}

// The desktop's picker: the spectrum, the number fields and the basic and custom swatches.
QWidget *desktopPicker(QWidget *context, QColor initial) {
  const DialogRoom room = dialogRoom(context);
  auto *content = new QWidget;
  auto *layout = new QVBoxLayout(content);
  layout->setContentsMargins(room.side, 20, room.side, 20);
  layout->addWidget(pickerTitle());
  auto *picker = new QColorDialog(initial);
  picker->setObjectName("colorPicker");
  picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  picker->setWindowFlags(Qt::Widget);
  // Its fields and their labels lay out in one font, the app's.
  picker->setFont(appFont(13, 400));
  if (picker->sizeHint().width() > room.width)
    keepToTheSpectrum(*picker);
  layout->addWidget(picker);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton("Cancel");
  cancel->setProperty("variant", "flat");
  auto *select = new QPushButton("Select");
  select->setProperty("variant", "flat");
  actions->addWidget(cancel);
  actions->addWidget(select);
  layout->addLayout(actions);
  QObject::connect(cancel, &QPushButton::clicked, content,
                   [content] { ModalOverlay::pop(content); });
  QObject::connect(select, &QPushButton::clicked, content,
                   [content, picker] { ModalOverlay::pop(content, picker->currentColor()); });
  return content;
}

} // namespace

QCoro::Task<std::optional<QColor>> showAdaptiveColorPicker(QWidget *context, QColor initial) {
  QWidget *content = layoutAround(context).formFactor == DeviceFormFactor::desktop
                         ? desktopPicker(context, initial)
                         : touchPicker(context, initial);
  const QVariant value = co_await Methods::showDialogView(context, content);
  if (!value.isValid())
    co_return std::nullopt;
  co_return value.value<QColor>();
}

} // namespace tavrin
