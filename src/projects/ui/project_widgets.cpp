/*
 * Draws a few themed project widgets by hand with QPainter. Status pills are rendered into Qt's
 * shared pixmap cache and copied from there, so a chip and a long list showing the same status
 * share one picture. The hint card and the search field lay out ordinary child widgets and paint
 * their own rounded box behind them, reading the current theme at each paint. The search field
 * passes edits, submits and clears on to optional callbacks. The floating button watches its host
 * and moves itself back to the corner whenever the host is resized.
 */
#include "projects/ui/project_widgets.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/ui/projects_screen_context.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QToolButton>

namespace tavrin {
namespace {

constexpr int kPillPaddingX = 10;
constexpr int kPillPaddingY = 4;
constexpr QRgb kCompletedAccent = 0xFF1F9D55;

QFont pillFont() { return appFont(12, 600); }

} // namespace

QString projectStatusLabel(ProjectStatus status) {
  return status == ProjectStatus::completed ? QStringLiteral("Completed")
                                            : QStringLiteral("In progress");
}

QColor projectStatusAccent(ProjectStatus status) {
  return status == ProjectStatus::completed ? QColor::fromRgba(kCompletedAccent)
                                            : AppColors::amber(600);
}

// The size follows the label's text: a label 70 wide in a font 15 high gives a pill of 90 by 23.
QSize projectStatusPillSize(ProjectStatus status) {
  const QFontMetrics metrics(pillFont());
  return {metrics.horizontalAdvance(projectStatusLabel(status)) + 2 * kPillPaddingX,
          metrics.height() + 2 * kPillPaddingY};
}

void paintProjectStatusPill(QPainter &painter, QPoint at, ProjectStatus status, bool dark) {
  // Drawn once a status and theme: long lists paint many pills.
  const QColor card = AppTheme::current().card;
  // The application-wide ratio is the highest among the screens, so the cached picture is sharp
  // enough for each of them.
  const double ratio = qApp->devicePixelRatio();
  // The key names the inputs that change the pixels: status, theme, card colour and pixel ratio.
  // The card colour belongs in it because the label's shade is worked out against the tint over
  // that card. A new input to the drawing below needs a place here too, or stale pills would be
  // shown.
  const QString key = QString("statusPill|%1|%2|%3|%4")
                          .arg(int(status))
                          .arg(dark)
                          .arg(card.rgba(), 0, 16)
                          .arg(ratio);
  QPixmap pill;
  // The cache may drop a picture at any time, so a miss simply draws the pill again.
  if (!QPixmapCache::find(key, &pill)) {
    const QSize size = projectStatusPillSize(status);
    // Allocated in device pixels but drawn in logical ones: an 80 by 24 pill at ratio 2 is a 160
    // by 48 pixmap.
    pill = QPixmap(size * ratio);
    pill.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined contents; clearing it keeps the corners outside the
    // rounded shape see-through.
    pill.fill(Qt::transparent);
    QPainter draw(&pill);
    QColor tint = projectStatusAccent(status);
    tint.setAlphaF(dark ? 0.18f : 0.12f);
    draw.setRenderHint(QPainter::Antialiasing);
    draw.setPen(Qt::NoPen);
    draw.setBrush(tint);
    const QRectF box(QPointF(0, 0), size);
    draw.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    draw.setFont(pillFont());
    // The label in the accent's hue, shaded to read on the tint over the card.
    draw.setPen(readableOn(projectStatusAccent(status), composite(tint, card)));
    draw.drawText(box, Qt::AlignCenter, projectStatusLabel(status));
    // Painting has to end before the pixmap is handed to the cache, which shares its data.
    draw.end();
    QPixmapCache::insert(key, pill);
  }
  painter.drawPixmap(at, pill);
}

ProjectStatusChip::ProjectStatusChip(ProjectStatus status, QWidget *parent)
    : QWidget(parent), m_status(status) {
  // Fixed both ways, so a layout gives the chip exactly its size hint and the pill painted at the
  // origin fills it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProjectStatusChip::sizeHint() const { return projectStatusPillSize(m_status); }

void ProjectStatusChip::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintProjectStatusPill(painter, QPoint(0, 0), m_status, AppTheme::current().isDark);
}

InfoHintCard::InfoHintCard(const QString &text, std::optional<QColor> background, bool expand,
                           QMargins margin, QWidget *parent)
    : QWidget(parent), m_text(new QLabel(text)), m_background(background), m_margin(margin) {
  ensureProjectsScreenAssets();
  setObjectName("infoHintCard");
  auto *row = new QHBoxLayout(this);
  // The margin lies outside the painted card and the padding inside it. With a left margin of 8
  // the card's edge is at 8 and the content starts at 20; paintEvent() takes off the same margin.
  row->setContentsMargins(margin + QMargins(12, 10, 14, 10));
  row->setSpacing(8);
  auto *icon = new QLabel;
  // A pixmap has its colour baked in, so a theme change means rendering the SVG again.
  followTheme(icon, [icon] {
    icon->setPixmap(AppIcons::svg("assets/svgs/project/info_cirlce.svg", QSize(18, 18),
                                  AppTheme::current().onSurface));
  });
  row->addWidget(icon);
  m_text->setFont(appFont(13));
  // Without expand the text isn't wrapped, so the card's fixed width comes from the text's own
  // length.
  m_text->setWordWrap(expand);
  row->addWidget(m_text, expand ? 1 : 0);
  setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString InfoHintCard::text() const { return m_text->text(); }

QColor InfoHintCard::fill() const { return m_background.value_or(AppTheme::current().card); }

void InfoHintCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(AppTheme::current().border, 1));
  painter.setBrush(fill());
  // The pen is centred on the outline, so half a pixel of inset keeps the 1 wide border whole and
  // crisp.
  painter.drawRoundedRect(QRectF(rect().marginsRemoved(m_margin)).adjusted(0.5, 0.5, -0.5, -0.5),
                          12, 12);
}

ProjectSearchField::ProjectSearchField(const QString &hint, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit), m_clear(new QToolButton),
      m_callbacks(std::move(callbacks)) {
  ensureProjectsScreenAssets();
  setObjectName("projectSearchField");
  setFixedHeight(48);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 10, 0);
  row->setSpacing(10);
  auto *icon = new QLabel;
  followTheme(icon, [icon] {
    icon->setPixmap(AppIcons::svg("assets/svgs/project/search/search.svg", QSize(20, 20),
                                  AppTheme::current().secondaryText));
  });
  row->addWidget(icon);
  m_edit->setPlaceholderText(hint);
  m_edit->setFrame(false);
  // The line edit shows no box of its own, since paintEvent() draws the field around the whole
  // row.
  m_edit->setStyleSheet("background: transparent; border: none;");
  // Focus goes to the inner line edit, so this widget learns of it through the filter.
  m_edit->installEventFilter(this);
  row->addWidget(m_edit, 1);
  m_clear->setObjectName("clearButton");
  m_clear->setAutoRaise(true);
  followTheme(m_clear, [clear = m_clear] {
    clear->setIcon(AppIcons::svg("assets/svgs/shared/close.svg", QSize(18, 18),
                                 AppTheme::current().onSurface));
  });
  m_clear->setToolTip("Clear");
  m_clear->setAccessibleName("Clear search");
  m_edit->setAccessibleName(hint);
  m_clear->hide();
  row->addWidget(m_clear);
  // Also fires when code sets the text, so the clear button and onChanged follow those changes
  // too.
  connect(m_edit, &QLineEdit::textChanged, this, &ProjectSearchField::textChanged);
  connect(m_edit, &QLineEdit::returnPressed, this, [this] {
    if (m_callbacks.onSubmitted)
      m_callbacks.onSubmitted(m_edit->text());
  });
  connect(m_clear, &QToolButton::clicked, this, [this] {
    // Clearing a non-empty field emits textChanged at once, so onChanged gets the empty text
    // before onCleared runs.
    m_edit->clear();
    if (m_callbacks.onCleared)
      m_callbacks.onCleared();
  });
}

void ProjectSearchField::textChanged(const QString &text) {
  m_clear->setVisible(!text.isEmpty());
  if (m_callbacks.onChanged)
    m_callbacks.onChanged(text);
}

bool ProjectSearchField::eventFilter(QObject *watched, QEvent *event) {
  // Just schedules a repaint; paintEvent() then asks the line edit for its focus. The event itself
  // passes on to the line edit.
  if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  return QWidget::eventFilter(watched, event);
}

void ProjectSearchField::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const bool focused = m_edit->hasFocus();
  const double stroke = focused ? 1.5 : 1.0;
  painter.setPen(QPen(focused ? AppColors::blue(500) : theme.border, stroke));
  painter.setBrush(theme.fieldFill);
  // Inset by half the stroke so the thicker focus ring isn't clipped. At the fixed height of 48 a
  // focused box is 46.5 high, and the radius becomes 23.25, which rounds the ends fully.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  const double radius = std::min(28.0, box.height() / 2);
  painter.drawRoundedRect(box, radius, radius);
}

FloatingActionButton::FloatingActionButton(const QString &label, const QString &objectName,
                                           int height, int padding, QWidget *host)
    : QPushButton(label, host) {
  setObjectName(objectName);
  setAccessibleName(label);
  setProperty("variant", "primary");
  setIcon(QIcon(AppIcons::material("add", 20, Qt::white)));
  setFont(appFont(15, 600));
  setFixedHeight(height);
  setStyleSheet(QString("QPushButton { border-radius: 14px; padding: 0 %1px; }").arg(padding));
  setCursor(Qt::PointingHandCursor);
  // The host is used straight away here and in place(), so it must not be null.
  host->installEventFilter(this);
  // Comes last because place() reads the size that the label, icon, font, height and padding
  // decide.
  place();
}

bool FloatingActionButton::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    place();
  return QPushButton::eventFilter(watched, event);
}

// In a host of 800 by 600, a button of 160 by 48 lands at 620, 532. raise() lifts it over the
// siblings present at that moment.
void FloatingActionButton::place() {
  const QWidget *host = parentWidget();
  const int width = sizeHint().width();
  setGeometry(host->width() - width - 20, host->height() - height() - 20, width, height());
  raise();
}

} // namespace tavrin
